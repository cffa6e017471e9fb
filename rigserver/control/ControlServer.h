#pragma once

#include "DdeListener.h"
#include "RigClient.h"
#include "RigWork.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <span>

class CommanderServer;
class RigHub;
class RigctlServer;
class QLocalSocket;

// The control socket for scripts and tests (civ-commander-ctl), beside the DDE sockets in the
// user's private runtime directory; peers of another user are refused. A request is one line,
// a JSON array of strings (command and arguments); the answer is one line, a JSON object
// {"ok": true|false, "text": "..."}. The commands are listed by "help". At most kMaxClients
// connections are open at a time; more are closed at once. Each connection is a client of the
// hub of its own: its radio work waiting is dropped when it disconnects, and work not begun
// within patienceMs is dropped with a failure answer, before civ-commander-ctl gives up, so that
// nothing it reported as failed runs later.
class ControlServer : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ControlServer)

public:
    static constexpr qsizetype longestRequest = 64 * 1024;
    // Answers waiting for a client to read them; more drop the connection.
    static constexpr qint64 longestAnswerBacklog = 1024 * 1024;
    static constexpr int kMaxClients = 16;
    // Half the time civ-commander-ctl waits for an answer: what begins in time is answered in
    // time.
    static constexpr int patienceMs = 5000;

    // The socket's path; empty, with *error set, when the runtime directory is unsafe.
    static QString socketPath(QString* error);

    // server: the DDE service; hub: the radio. Both must outlive the control socket.
    ControlServer(CommanderServer& server, RigHub& hub, QObject* parent = nullptr);

    // Listens on socketPath(), replacing a stale socket (the service lock is already ours).
    bool listen(QString* error);
    // The server's command line, which "reload" reads again with the config file it names
    // (by default none: the default config file).
    void setArguments(const QStringList& arguments) { m_arguments = arguments; }
    // The program that "test" runs as `PROGRAM --test` (by default this program).
    void setTestProgram(const QString& program) { m_testProgram = program; }
    // hamlib's network protocol, which "status" shows and "reload" applies; none by default.
    // It must outlive the control socket.
    void setRigctl(RigctlServer* rigctl) { m_rigctl = rigctl; }

signals:
    // A client asked the server to quit; the answer has been sent.
    void quitRequested();

private:
    using Reply = std::function<void(bool ok, const QString& text)>;
    using Handler = void (ControlServer::*)(const QStringList& args, const Reply& reply);
    struct Command {
        const char* name;
        int leastArgs;
        int mostArgs;
        const char* usage;
        Handler handler;
    };

    // The commands with their argument counts, usage lines and handlers.
    static std::span<const Command> commands();

    void accept(int descriptor);
    void listenAgain(const QString& reason);
    void readRequests(QLocalSocket* socket, const RigClient& client);
    void dispatch(const QStringList& request, const Reply& reply);
    // Radio work for the client whose request is being dispatched, answered through reply.
    RigWork work(const QString& what, const Reply& reply) const;
    void radioCommand(const QStringList& step, const Reply& reply);
    void simulatorCommand(const std::function<void(class SimulatedRadio&)>& change, bool needsOpen,
                          const Reply& reply);

    void help(const QStringList& args, const Reply& reply);
    void freq(const QStringList& args, const Reply& reply);
    void mode(const QStringList& args, const Reply& reply);
    void smeter(const QStringList& args, const Reply& reply);
    void power(const QStringList& args, const Reply& reply);
    void knob(const QStringList& args, const Reply& reply);
    void bus(const QStringList& args, const Reply& reply);
    void item(const QStringList& args, const Reply& reply);
    void value(const QStringList& args, const Reply& reply);
    void conversations(const QStringList& args, const Reply& reply);
    void end(const QStringList& args, const Reply& reply);
    void run(const QStringList& args, const Reply& reply);
    void steps(const QStringList& args, const Reply& reply);
    void reload(const QStringList& args, const Reply& reply);
    void status(const QStringList& args, const Reply& reply);
    void test(const QStringList& args, const Reply& reply);
    void quit(const QStringList& args, const Reply& reply);

    CommanderServer& m_server;
    RigHub& m_hub;
    DdeListener m_listener{[this](int descriptor) { accept(descriptor); }};
    int m_clients = 0;
    quint64 m_lastClient = 0;
    RigClient m_requester; // the client whose request is being dispatched
    QStringList m_arguments;
    QString m_testProgram;
    RigctlServer* m_rigctl = nullptr;
};
