#pragma once

#include "BusBudget.h"
#include "PollFigures.h"
#include "PollPlan.h"
#include "Radio.h"
#include "RadioState.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// Owns the radio on the poll thread: opens it, reads each value at its own pace (PollPlan)
// within the bus budget (BusBudget), takes the changes the radio reports by itself, reports
// only changes, notices when the radio stops answering and reopens it with growing pauses,
// and runs actions on it ahead of any read still to come. Its methods run on the poll thread,
// except perform(), which any thread may call.
class RadioWorker : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RadioWorker)

public:
    // Work on the radio; throws CommanderError on failure.
    using Action = std::function<void(Radio&)>;
    // The outcome of an action, on the caller's thread: empty on success, else the failure.
    using Done = std::function<void(const QString& error)>;

    static constexpr int firstRetryMs = 250;    // first pause before reopening a lost radio
    static constexpr int longestRetryMs = 5000; // the pause doubles up to this

    // pollMs: the longest pause between two reads of the frequency or the S-meter.
    RadioWorker(std::unique_ptr<Radio> radio, int pollMs);
    // Closes the radio.
    ~RadioWorker() override;

    // Opens the radio and starts polling.
    void start();
    // Queues action (run only on an open radio when needsOpen); it goes before any read still
    // to come and is followed by a read of every value, the frequency first (of the frequency
    // only while further actions wait; the rest then follows within the budget). done gets the
    // outcome on context's thread. An action on a closed radio is followed by an open attempt.
    // Any thread.
    void perform(Action action, bool needsOpen, QObject* context, Done done);
    // How the radio's bus has been used so far.
    PollFigures figures() const;

signals:
    // The reading differs from the last one reported (also the first after an open).
    void stateChanged(const RadioState& state);
    // The radio could not be opened or stopped answering; reported once until it is back.
    void radioLost(const QString& reason);
    // The radio was opened.
    void radioFound(const QString& description);

private:
    struct Pending {
        Action action;
        bool needsOpen = false;
        QPointer<QObject> context;
        Done done;
    };

    bool runPending();
    void run(const Pending& pending);
    void tryOpen();
    void pollDue();
    // Reads each value, then reports; false when the radio was lost.
    bool readEach(std::initializer_list<RadioReading> readings);
    // After a command: reads every value, the frequency first, reporting each, unless further
    // commands wait; false when the radio was lost.
    bool readBack();
    bool hasPending();
    // Reads one value and charges its bus time; false when the radio was lost.
    bool readOne(RadioReading reading);
    void charge(double start, std::optional<double> modelledMs, PollFigures::Reads* reads);
    // A change the radio reported, received at receivedAt.
    void onAnnounced(const RadioAnnouncement& change, double receivedAt);
    void publish();
    void schedule();
    void lose(const QString& reason);
    void retryLater();
    double now() const;

    std::unique_ptr<Radio> m_radio;
    std::chrono::steady_clock::time_point m_epoch = std::chrono::steady_clock::now();
    PollPlan m_plan;
    BusBudget m_budget;
    PollFigures m_figures;
    QTimer m_pollTimer;
    QTimer m_retryTimer;
    int m_retryMs = firstRetryMs;
    RadioState m_state;
    std::array<double, 3> m_readEndedAt{}; // by RadioReading: the end of its last read
    std::optional<RadioState> m_reported;
    bool m_lossReported = false;
    std::mutex m_pendingMutex;
    std::deque<Pending> m_pending;
};
