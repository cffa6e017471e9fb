#pragma once

#include "RigctlSettings.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>

class RigHub;
class RigctlConnection;

// hamlib's network protocol (rigctld's) for the station's other programs: listens where the
// settings say, gives each of up to kMostClients connections a session of its own, and
// unkeys the transmitter when the client that keyed it goes away keyed. It never listens on
// the port through which the hub reaches its own radio (hamlib's NET rigctl to a rigctld).
class RigctlServer : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RigctlServer)

public:
    static constexpr int kMostClients = 64;
    static constexpr int kLineTimeoutMs = 5000;
    // After the system refused to accept (no descriptors left), accepting waits this long.
    static constexpr int kAcceptPauseMs = 250;

    // "127.0.0.1:4532", "[::1]:4532": an address and port as the status and the log give them.
    static QString endpoint(const QHostAddress& address, quint16 port);
    // Why listener could not listen at address and port, after a failed QTcpServer::listen():
    // "127.0.0.1:4532: <the system's words>", and for a port already taken "(is a rigctld
    // running?)".
    static QString listenProblem(const QTcpServer& listener, const QHostAddress& address,
                                 quint16 port);

    // hub: the radio served, which must outlive the server. It listens once apply() says so.
    explicit RigctlServer(RigHub& hub, QObject* parent = nullptr);
    // Ends every connection, unkeying the transmitter a client keyed.
    ~RigctlServer() override;

    // Serves as settings say: listens anew when they changed or the last attempt failed; off,
    // or the hub's radio reached through this port, stops listening and ends the connections.
    // Says in the log what it does and why not.
    void apply(const RigctlSettings& settings);
    // "127.0.0.1:4532" while listening; empty otherwise.
    QString address() const;
    // The port it listens on; 0 when it does not.
    quint16 port() const;
    // Why it does not listen; empty while it does.
    QString problem() const { return m_problem; }
    // The lines about it in civ-commander-ctl status: the listener, then each client with the
    // command it asked last.
    QStringList status() const;
    // The time a client has to end a line it has begun (kLineTimeoutMs), for new connections.
    void setLineTimeoutMs(int ms) { m_lineTimeoutMs = ms; }

signals:
    // A client connected or went away.
    void clientsChanged();

private:
    void listen();
    void stop(const QString& problem);
    void accept();
    void add(RigctlConnection* connection);
    void remove(RigctlConnection* connection);
    QString whyNot() const;

    RigHub& m_hub;
    QTcpServer m_listener;
    RigctlSettings m_settings;
    bool m_applied = false;
    QString m_problem = QStringLiteral("not started");
    QList<RigctlConnection*> m_connections;
    RigctlConnection* m_keyedBy = nullptr; // the client that keyed the transmitter last
    int m_lineTimeoutMs = kLineTimeoutMs;
};
