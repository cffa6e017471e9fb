#pragma once

#include "PollFigures.h"
#include "RadioSettings.h"
#include "RadioState.h"
#include "RigClient.h"
#include "RigStep.h"
#include "RigWork.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class RadioThread;
class RigQueue;

// The radio as the station's programs share it: owns the poll thread of the radio the settings
// name, keeps what was read last and takes the work clients ask of the radio. The DDE service,
// the control socket and the network protocol all reach the radio through it, each client
// under its own key (RigClient), so that the queue's bounds hold per client and the work of a
// client that has gone is dropped. Main thread.
class RigHub : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RigHub)

public:
    explicit RigHub(const RadioSettings& settings, QObject* parent = nullptr);
    // Stops (see stop()).
    ~RigHub() override;

    // Opens the radio and starts polling.
    void start();
    // Drops the work that waits, ends the poll thread after the exchange under way and closes
    // the radio; returns the number of pieces of work dropped (a sequence cut between its steps
    // among them). waitMs bounds the wait for the exchange under way (negative: no bound): a
    // radio that holds its thread longer (hamlib may wait minutes for a network radio that has
    // gone) is left behind on it, see radioLeftBehind(). Harmless when stopped.
    int stop(int waitMs = -1);
    // stop() left a radio thread running, still inside an exchange: the program must end
    // without tearing down what that thread may still use (std::_Exit).
    bool radioLeftBehind() const { return m_leftBehind; }
    // Replaces the radio by the one settings name, unless that is the radio already: the old
    // radio is closed before the new one opens (they may share a port), without blocking this
    // thread; the work that waits carries over. Only once started.
    void setRadio(const RadioSettings& settings);

    // The settings of the radio served now.
    const RadioSettings& settings() const { return m_settings; }
    // The radio served now, as log lines name it.
    QString description() const { return m_description; }
    // Why the radio does not answer; empty while it does.
    QString problem() const { return m_problem; }
    // What was read last; none before the first reading and while the radio is lost.
    const std::optional<RadioState>& state() const { return m_state; }

    // Queues work for the radio (see RigQueue for the bounds); it runs ahead of the reads still
    // to come, its client's and the other clients' earlier work first. Its done always runs on
    // this thread after perform() returned: with the outcome, or why it was not run. Before
    // start(), done says the server is not running.
    void perform(RigWork work);
    // The pieces of work waiting for the radio.
    qsizetype waiting() const;
    // Drops the waiting work of a client that has gone, all but its newest when keepNewest;
    // returns how many pieces it dropped.
    int forget(const RigClient& client, bool keepNewest = false);
    // Hands how the radio's bus has been used to done, on this thread.
    void figures(const std::function<void(const PollFigures&)>& done);

signals:
    // A reading differs from the last one reported (also the first after an open).
    void stateChanged(const RadioState& state);
    // The radio could not be opened or stopped answering; reported once until it is back.
    void radioLost(const QString& reason);

private:
    void startRadio();
    void onStateChanged(const RadioState& state);
    void onLost(const QString& reason);
    // Calls done with error on this thread, after the caller has returned.
    void tell(const RigWork::Done& done, const QString& error);

    RadioSettings m_settings;
    std::shared_ptr<RigQueue> m_queue;
    std::unique_ptr<RadioThread> m_radio;
    // A radio being closed; the new one starts once its thread has ended.
    std::unique_ptr<RadioThread> m_retiring;
    bool m_started = false;
    bool m_leftBehind = false;
    QString m_description;
    QString m_problem;
    std::optional<RadioState> m_state;
};
