#pragma once

#include "Radio.h"
#include "RadioState.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

// Owns the radio on the poll thread: opens it, polls it and reports only changes, notices when
// it stops answering and reopens it with growing pauses, and runs actions on it. Its methods
// run on the poll thread; RadioThread calls them there.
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

    RadioWorker(std::unique_ptr<Radio> radio, int pollMs);
    // Closes the radio.
    ~RadioWorker() override;

    // Opens the radio and starts polling.
    void start();
    // Runs action (only on an open radio when needsOpen), polls at once, and hands the outcome
    // to done on context's thread. An action on a closed radio is followed by an open attempt.
    void perform(const Action& action, bool needsOpen, QObject* context, const Done& done);

signals:
    // The reading differs from the last one reported (also the first after an open).
    void stateChanged(const RadioState& state);
    // The radio could not be opened or stopped answering; reported once until it is back.
    void radioLost(const QString& reason);
    // The radio was opened.
    void radioFound(const QString& description);

private:
    void tryOpen();
    void poll();
    void lose(const QString& reason);
    void retryLater();

    std::unique_ptr<Radio> m_radio;
    QTimer m_pollTimer;
    QTimer m_retryTimer;
    int m_retryMs = firstRetryMs;
    std::optional<RadioState> m_reported;
    bool m_lossReported = false;
};
