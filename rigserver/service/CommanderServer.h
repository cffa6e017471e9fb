#pragma once

#include "DdeServer.h"
#include "RadioSettings.h"
#include "RadioThread.h"
#include "SequenceStore.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class RegistryStore;

// The rig-control service "CI-V Commander": publishes the radio's frequency, mode and S-meter
// as DDE items to any number of clients, and runs the command sequence that an execute
// "000seqindexN" asks for. The radio is polled on its own thread.
class CommanderServer : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CommanderServer)

public:
    enum class Start { Serving, AlreadyServed, Failed };

    // What the mode and S-meter string items say while the radio cannot be reached.
    static const QString noRadioText;

    // registry: where the command sequences live; it must outlive the server.
    CommanderServer(const RadioSettings& settings, RegistryStore& registry,
                    QObject* parent = nullptr);
    ~CommanderServer() override;

    // Takes the service (one server per user), seeds the example sequences on a fresh install
    // and starts the radio. AlreadyServed when another server of this user has the service.
    Start start();
    // Why start() failed.
    QString errorString() const { return m_error; }

    // The DDE service, for setting items directly and ending conversations.
    DdeServer& dde() { return m_dde; }
    // Handles an execute command as a client sends it; bad commands are logged and ignored.
    void execute(const QByteArray& command);
    // Runs command sequence index on the radio; done gets the outcome on this thread.
    void runSequence(int index, const RadioWorker::Done& done);
    // Runs steps on the radio as one sequence; done gets the outcome on this thread.
    void runSteps(const QList<RigStep>& steps, const RadioWorker::Done& done);
    // Runs action on the radio's thread (see RadioWorker::perform); done runs on this thread.
    void perform(const RadioWorker::Action& action, bool needsOpen, const RadioWorker::Done& done);
    // Hands how the radio's bus has been used to done, on this thread.
    void pollFigures(const std::function<void(const PollFigures&)>& done);

    // Replaces the radio by the one settings name, unless that is the radio already; clients
    // keep their conversations and see the new radio's readings. Works only once serving.
    void setRadio(const RadioSettings& settings);
    // The settings of the radio served now.
    const RadioSettings& radioSettings() const { return m_settings; }
    // The radio served now, as log lines name it.
    QString radioDescription() const { return m_radioDescription; }
    // Why the radio does not answer; empty while it does.
    QString radioProblem() const { return m_radioProblem; }

signals:
    // A command sequence has run (error empty) or failed.
    void sequenceFinished(int index, const QString& error);

private:
    bool listen();
    void startRadio();
    void publishState(const RadioState& state);
    void publishLoss(const QString& reason);
    void onExecute(const QString& topic, const QByteArray& command);
    void setItem(const QString& topic, const QString& item, const QString& text);

    RadioSettings m_settings;
    DdeServer m_dde;
    SequenceStore m_sequences;
    std::unique_ptr<RadioThread> m_radio;
    QString m_radioDescription;
    QString m_radioProblem;
    std::optional<RadioState> m_published;
    QChar m_separator;
    QString m_error;
};
