#pragma once

#include "RigWork.h"

#include <QString>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

// The work that waits for the radio, oldest first, bounded so that no client can hold the
// radio hostage: a client has at most perClient pieces waiting (a new one pushes out its
// oldest), all clients together at most total (a new one is refused), and a repeat of a
// client's waiting work takes its place at the back, answered together, up to mostRepeats
// requests (more are refused: their answers would pile up while the radio is busy). Urgent
// work goes first and is never refused. Thread-safe.
class RigQueue
{
public:
    static constexpr int perClient = 8;
    static constexpr int total = 64;
    static constexpr int mostRepeats = 8;

    // Work that left the queue unrun, and why.
    struct Dropped {
        RigWork work;
        QString reason;
    };

    // Queues work. Returns what it pushed out: the client's oldest waiting work, or work
    // itself when the queue is full.
    std::vector<Dropped> push(RigWork work);
    // The oldest waiting work, if any (when urgentOnly, only urgent work).
    std::optional<RigWork> pop(bool urgentOnly = false);
    // Removes and returns the waiting work of client, all but its newest when keepNewest.
    std::vector<RigWork> take(const RigClient& client, bool keepNewest = false);
    // Removes and returns all waiting work.
    std::vector<RigWork> takeAll();
    bool isEmpty() const;
    qsizetype size() const;

private:
    struct Waiting {
        RigWork work;
        int requests = 1; // answered together when it has run
    };

    mutable std::mutex m_mutex;
    std::deque<Waiting> m_waiting;
};
