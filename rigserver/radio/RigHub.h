#pragma once

#include "PollFigures.h"
#include "RadioSettings.h"
#include "RadioState.h"
#include "RadioThread.h"
#include "RadioWorker.h"
#include "RigStep.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// The radio as the station's programs share it: owns the poll thread of the radio the settings
// name, keeps what was read last and takes the work clients ask of the radio. The DDE service,
// the control socket and the network protocol all reach the radio through it. Main thread.
class RigHub : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RigHub)

public:
    explicit RigHub(const RadioSettings& settings, QObject* parent = nullptr);
    // Closes the radio and joins its thread.
    ~RigHub() override;

    // Opens the radio and starts polling.
    void start();
    // Replaces the radio by the one settings name, unless that is the radio already: the old
    // radio is closed before the new one opens (they may share a port). Only once started.
    void setRadio(const RadioSettings& settings);

    // The settings of the radio served now.
    const RadioSettings& settings() const { return m_settings; }
    // The radio served now, as log lines name it.
    QString description() const { return m_description; }
    // Why the radio does not answer; empty while it does.
    QString problem() const { return m_problem; }
    // What was read last; none before the first reading and while the radio is lost.
    const std::optional<RadioState>& state() const { return m_state; }

    // Runs action on the radio's thread ahead of its reads (see RadioWorker::perform); done
    // runs on this thread. Before start(), done says the server is not running.
    void perform(const RadioWorker::Action& action, bool needsOpen, const RadioWorker::Done& done);
    // Runs steps on the radio as one sequence.
    void runSteps(const QList<RigStep>& steps, const RadioWorker::Done& done);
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

    RadioSettings m_settings;
    std::unique_ptr<RadioThread> m_radio;
    QString m_description;
    QString m_problem;
    std::optional<RadioState> m_state;
};
