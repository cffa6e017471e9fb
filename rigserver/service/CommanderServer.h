#pragma once

#include "DdeServer.h"
#include "RadioState.h"
#include "RigWork.h"
#include "SequenceStore.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class RegistryStore;
class RigHub;

// The rig-control service "CI-V Commander": publishes the hub's frequency, mode and S-meter as
// DDE items to any number of clients, and runs the command sequence that an execute
// "000seqindexN" asks for.
class CommanderServer : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CommanderServer)

public:
    enum class Start { Serving, AlreadyServed, Failed };

    // What the mode and S-meter string items say while the radio cannot be reached.
    static const QString noRadioText;

    // hub: the radio served; registry: where the command sequences live. Both must outlive
    // the server.
    CommanderServer(RigHub& hub, RegistryStore& registry, QObject* parent = nullptr);
    ~CommanderServer() override;

    // Takes the service (one server per user) and seeds the example sequences on a fresh
    // install; the hub's radio is not started here. AlreadyServed when another server of this
    // user has the service.
    Start start();
    // Why start() failed.
    QString errorString() const { return m_error; }

    // The DDE service, for setting items directly and ending conversations.
    DdeServer& dde() { return m_dde; }
    // Handles an execute command as client sends it; bad commands are logged and ignored.
    void execute(const QByteArray& command, const RigClient& client = {});
    // Runs command sequence index on the radio as work (its client, expiry and done; steps and
    // name filled in here); done gets the outcome on this thread.
    void runSequence(int index, RigWork work);

signals:
    // A command sequence has run (error empty) or failed.
    void sequenceFinished(int index, const QString& error);

private:
    void publishState(const RadioState& state);
    void publishLoss();
    void onExecute(quint64 conversation, const QString& topic, const QByteArray& command);
    void setItem(const QString& topic, const QString& item, const QString& text);

    RigHub& m_hub;
    DdeServer m_dde;
    SequenceStore m_sequences;
    std::optional<RadioState> m_published;
    QChar m_separator;
    QString m_error;
};
