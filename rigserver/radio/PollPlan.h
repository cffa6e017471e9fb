#pragma once

#include "RadioReading.h"

#include <QList>
#include <array>
#include <optional>

// When to read what. The frequency moves fast: it is read every fastestMs while it moves and
// for settleMs after it last moved, then ever less often (the pause doubles at each read) down
// to once every slowestMs, the user's --poll-ms. The S-meter is read every slowestMs; the mode
// every modeFactor × slowestMs, and within slowestMs after the frequency starts to move after a
// still spell, since band and memory changes move both. Whatever else the bus carries, the
// frequency and the S-meter are owed a read once unread for slowestMs, the mode once unread for
// modeFactor × slowestMs. Times are milliseconds on a monotonic clock; the plan does no I/O.
class PollPlan
{
public:
    static constexpr double fastestMs = 20;
    static constexpr double settleMs = 2000;
    static constexpr int modeFactor = 5;

    // slowestMs: the longest pause between two reads of the frequency or the S-meter.
    explicit PollPlan(int slowestMs);

    // Everything was just read at `now`: the paces start afresh, the frequency at its fastest.
    void restart(double now);
    // The readings due by `now`, the most overdue first. A reading falling due later, within
    // its own pause and before the first one's next read, comes along, so that reads share one
    // wake-up. Empty when none is due.
    QList<RadioReading> due(double now) const;
    // When the next reading falls due.
    double nextDue() const;
    // A read of `reading` started at `start`; changed: it found a new value.
    void done(RadioReading reading, bool changed, double start);
    // The frequency moved at `now`, seen by a read or reported by the radio itself.
    void frequencyMoved(double now);
    // Every reading is due at `now` (after a command changed the radio), the frequency first.
    void dueNow(double now);
    // The reading unread the longest beyond its longest pause by `now`, if any.
    std::optional<RadioReading> owed(double now) const;
    // The pause between two reads of `reading` as planned now.
    double intervalMs(RadioReading reading) const;

private:
    struct Pace {
        double intervalMs = 0;
        double dueAt = 0;
        double readAt = 0; // the start of its last read
        double longestMs = 0;
    };

    Pace& pace(RadioReading reading) { return m_paces[std::size_t(reading)]; }
    const Pace& pace(RadioReading reading) const { return m_paces[std::size_t(reading)]; }

    double m_slowestMs = 0;
    double m_fastestMs = 0;
    double m_lastMove = 0;
    std::array<Pace, 3> m_paces{};
};
