#pragma once

#include "BusBudget.h"
#include "PollFigures.h"
#include "PollPlan.h"
#include "Radio.h"
#include "RadioState.h"
#include "RigWork.h"

#include <QString>
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class RigQueue;

// Owns the radio on the poll thread and decides, one exchange at a time, what the radio's bus
// carries next: a read that has waited its longest pause, else the next step of the work that
// clients queued, else the read the poll plan has due. Every exchange, a command's too, starts
// only when the slots booked so far have passed (BusBudget). It opens the radio, takes the
// changes the radio reports by itself, reports only changes, notices when the radio stops
// answering and reopens it with growing pauses. It never waits itself: RadioThread runs it and
// sleeps until it asks to run again, or until work or a report comes.
class RadioWorker
{
public:
    using Clock = std::chrono::steady_clock;

    // Where the news go; called on the poll thread.
    struct Sink {
        // The reading differs from the last one reported (also the first after an open).
        std::function<void(const RadioState&)> stateChanged;
        // The radio could not be opened or stopped answering; once until it is back.
        std::function<void(const QString& reason)> lost;
        // The radio was opened.
        std::function<void(const QString& description)> found;
    };

    static constexpr int firstRetryMs = 250;    // first pause before reopening a lost radio
    static constexpr int longestRetryMs = 5000; // the pause doubles up to this

    // pollMs: the longest pause between two reads of the frequency or the S-meter; queue: the
    // work clients ask; interrupted: while set, run() returns between two exchanges.
    RadioWorker(std::unique_ptr<Radio> radio, int pollMs, std::shared_ptr<RigQueue> queue,
                Sink sink, const std::atomic<bool>& interrupted);
    // Closes the radio; work under way is left unfinished, and its done told so.
    ~RadioWorker();
    Q_DISABLE_COPY_MOVE(RadioWorker)

    // Does all that is due now: opens the radio when it is time, runs work and reads within
    // the budget. Returns when it wants to run again (work or a report may come before), or
    // at once when interrupted.
    Clock::time_point run();
    // A change the radio reported by itself, received at receivedAt.
    void onAnnounced(const RadioAnnouncement& change, Clock::time_point receivedAt);
    // How the radio's bus has been used so far.
    PollFigures figures() const;
    // A piece of work has begun and not finished (steps of a sequence remain).
    bool hasUnfinishedWork() const { return m_work.has_value(); }
    // At the end of the poll thread: runs the urgent actions still waiting and logs each
    // outcome, since at a stop nobody takes the answer any more.
    void runLeftWork();

private:
    struct Running {
        RigWork work;
        qsizetype nextStep = 0;
    };
    struct Next {
        enum class Kind { None, Read, Step } kind = Kind::None;
        RadioReading reading = RadioReading::Frequency;
        bool owedBeforeCommand = false; // an owed read that goes before waiting commands
    };

    Next choose(double now);
    void take(const Next& next, double start);
    bool takeWork();
    bool runWhileClosed();
    void runStep(double start);
    QString runAction(const RigWork& work);
    void finishWork(const QString& error);
    void tryOpen();
    // Reads one value from start on and charges its bus time; false when the radio was lost.
    bool readOne(RadioReading reading, double start);
    void charge(double start, double busMs, PollFigures::Reads* reads);
    void publish();
    // Gives the answers held for the reads after an action.
    void releaseAnswers();
    void lose(const QString& reason);
    void retryLater();
    double now() const;
    Clock::time_point at(double ms) const;

    std::unique_ptr<Radio> m_radio;
    std::shared_ptr<RigQueue> m_queue;
    Sink m_sink;
    const std::atomic<bool>& m_interrupted;
    Clock::time_point m_epoch = Clock::now();
    PollPlan m_plan;
    BusBudget m_budget;
    PollFigures m_figures;
    std::optional<Running> m_work;
    // The reads due together, read one after the other while no command comes.
    QList<RadioReading> m_round;
    // The last exchange was a read owed while commands waited: the next command goes first.
    bool m_owedWentFirst = false;
    double m_longestSlotMs = 0; // of any exchange so far
    double m_retryAt = 0;
    int m_retryMs = firstRetryMs;
    RadioState m_state;
    std::array<double, 3> m_readEndedAt{}; // by RadioReading: the end of its last read
    std::array<bool, 3> m_readSinceOpen{}; // by RadioReading
    std::optional<RadioState> m_reported;
    std::vector<std::function<void()>> m_heldAnswers;
    bool m_lossReported = false;
};
