/*
 * Listens for clients as the settings allow and owns one RigctlConnection for each. apply decides
 * between listen and stop; accept wraps each waiting socket and add ties its signals to the
 * server. A connection's closed signal leads to remove, which also unkeys the transmitter if that
 * client was the last to key it. The list of connections and m_keyedBy must change together, so
 * that m_keyedBy never points to a deleted connection.
 */
#include "RigctlServer.h"

#include "Log.h"
#include "Radio.h"
#include "RigHub.h"
#include "RigctlConnection.h"
#include "RigctlWrite.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QTcpSocket>
#include <QTimer>
#include <hamlib/rig.h>

namespace
{
// A server listening on every interface is reached through each of the machine's addresses, so the
// host is then compared with all of them.
bool isThisMachine(const QHostAddress& host, const QHostAddress& listening)
{
    if (host.isLoopback() || host == listening)
        return true;
    const bool anywhere = listening == QHostAddress::Any || listening == QHostAddress::AnyIPv4 ||
                          listening == QHostAddress::AnyIPv6;
    return anywhere && QNetworkInterface::allAddresses().contains(host);
}

// The host and port of a NET rigctl device: "host:port", "[address]:port" or "host".
std::pair<QString, int> hostAndPortOf(const QString& device)
{
    // The brackets keep an IPv6 address's own colons apart from the one before the port.
    if (device.startsWith(QLatin1Char('['))) {
        const qsizetype end = device.indexOf(QLatin1Char(']'));
        const QString rest = device.mid(end + 1);
        return {device.mid(1, end - 1), rest.startsWith(QLatin1Char(':'))
                                            ? rest.mid(1).toInt()
                                            : RigctlSettings::defaultPort};
    }
    // Exactly one colon means host and port: "localhost:4533" gives "localhost" and 4533. An IPv6
    // address without brackets splits into more parts and is taken whole as the host; an empty
    // device gives an empty host and the default port.
    const QStringList parts = device.split(QLatin1Char(':'));
    if (parts.size() == 2)
        return {parts[0], parts[1].toInt()};
    return {device, RigctlSettings::defaultPort};
}

// True when the hub reaches its radio through this very address: hamlib's NET rigctl (model
// 2) to host:port, localhost:4532 when no device is given.
bool reachesItself(const RadioSettings& radio, const RigctlSettings& rigctl)
{
    if (radio.kind != RadioSettings::Kind::Hamlib || radio.model != RIG_MODEL_NETRIGCTL ||
        rigctl.port == 0)
        return false;
    // A port that is not a number becomes 0 and cannot match, since a port of 0 in the settings
    // has already returned false.
    const auto [host, port] = hostAndPortOf(radio.device);
    if (port != rigctl.port)
        return false;
    if (host.isEmpty() || host == QLatin1String("localhost"))
        return true;
    return isThisMachine(QHostAddress(host), QHostAddress(rigctl.address));
}
} // namespace

// Puts an IPv6 address in brackets, the same form hostAndPortOf reads.
QString RigctlServer::endpoint(const QHostAddress& address, quint16 port)
{
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QLatin1Char('[') + address.toString() + QLatin1Char(']')
                             : address.toString();
    return host + QLatin1Char(':') + QString::number(port);
}

QString RigctlServer::listenProblem(const QTcpServer& listener, const QHostAddress& address,
                                    quint16 port)
{
    QString problem = endpoint(address, port) + QStringLiteral(": ") + listener.errorString();
    if (listener.serverError() == QAbstractSocket::AddressInUseError)
        problem += QStringLiteral(" (is a rigctld running?)");
    return problem;
}

RigctlServer::RigctlServer(RigHub& hub, QObject* parent) : QObject(parent), m_hub(hub)
{
    m_listener.setMaxPendingConnections(kMostClients);
    connect(&m_listener, &QTcpServer::pendingConnectionAvailable, this, &RigctlServer::accept);
    connect(&m_listener, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
        // Out of descriptors: try again in a moment rather than give up the port.
        Log::warning(QStringLiteral("rigctl: cannot accept a client now: ") +
                     m_listener.errorString());
        // Without the pause the connection still waiting would raise the same error again and
        // again.
        m_listener.pauseAccepting();
        QTimer::singleShot(kAcceptPauseMs, this, [this] { m_listener.resumeAccepting(); });
    });
}

RigctlServer::~RigctlServer()
{
    m_listener.close();
    // Works on a copy because remove shortens m_connections. The signals are cut first, so that
    // closing a socket during the delete cannot run remove a second time. Deleting here, rather
    // than leaving it to QObject's destructor for children, means that the server's members still
    // exist.
    const QList<RigctlConnection*> connections = m_connections;
    for (RigctlConnection* connection : connections) {
        disconnect(connection, nullptr, this, nullptr);
        remove(connection);
        delete connection;
    }
}

void RigctlServer::apply(const RigctlSettings& settings)
{
    // The first call counts as a change even when the settings equal the initial ones, so its
    // outcome is logged.
    const bool changed = !m_applied || settings != m_settings;
    m_applied = true;
    m_settings = settings;
    const QString problem = whyNot();
    if (!problem.isEmpty()) {
        if (changed || m_listener.isListening())
            Log::info(QStringLiteral("rigctl: not serving hamlib's network protocol: ") + problem);
        stop(problem);
        return;
    }
    // An unchanged call leaves a working listener alone, but tries again when an earlier listen
    // failed, for instance because the port was in use.
    if (m_listener.isListening() && !changed)
        return;
    listen();
}

QString RigctlServer::whyNot() const
{
    if (!m_settings.enabled)
        return QStringLiteral("off");
    if (QHostAddress(m_settings.address).isNull())
        return QStringLiteral("not an IP address: ") + m_settings.address;
    if (reachesItself(m_hub.settings(), m_settings))
        return QStringLiteral("the radio is reached through %1:%2 (hamlib's NET rigctl)")
            .arg(m_settings.address)
            .arg(m_settings.port);
    return {};
}

void RigctlServer::listen()
{
    // A QTcpServer that is already listening cannot listen again, so the old port is given up
    // first. Clients already connected stay, as their sockets belong to their connections and not
    // to the listener.
    m_listener.close();
    const QHostAddress address(m_settings.address);
    if (!m_listener.listen(address, quint16(m_settings.port))) {
        m_problem = listenProblem(m_listener, address, quint16(m_settings.port));
        Log::warning(QStringLiteral("rigctl: not serving hamlib's network protocol: ") + m_problem);
        return;
    }
    m_problem.clear();
    if (address.isLoopback()) {
        Log::info(QStringLiteral("rigctl: serving hamlib's network protocol on ") +
                  this->address());
        return;
    }
    Log::warning(QStringLiteral("rigctl: serving hamlib's network protocol on ") + this->address() +
                 QStringLiteral(", beyond this machine: the protocol has no authentication, "
                                "anyone who reaches this port can key the transmitter"));
}

void RigctlServer::stop(const QString& problem)
{
    m_listener.close();
    m_problem = problem;
    // Switched off, or the radio is now reached through this port: the hub itself may be
    // among the clients.
    const QList<RigctlConnection*> connections = m_connections;
    // Each drop emits closed, which takes the connection off m_connections; the loop runs over a
    // copy for that reason. The pointers in it stay valid because the deletion is deferred with
    // deleteLater.
    for (RigctlConnection* connection : connections)
        connection->drop(QStringLiteral("not serving: ") + problem);
}

QString RigctlServer::address() const
{
    if (!m_listener.isListening())
        return {};
    // Asks the listener and not the settings: with port 0 the system picks the port, and only the
    // listener knows which.
    return endpoint(m_listener.serverAddress(), m_listener.serverPort());
}

quint16 RigctlServer::port() const
{
    return m_listener.isListening() ? m_listener.serverPort() : 0;
}

QStringList RigctlServer::status() const
{
    QStringList lines{
        QStringLiteral("rigctl: ") +
        (m_problem.isEmpty() ? address() : QStringLiteral("not serving: ") + m_problem)};
    for (const RigctlConnection* connection : m_connections) {
        const RigctlSession& session = connection->session();
        QString line = QStringLiteral("rigctl client: ") + session.peer();
        line += session.lastAsked().isEmpty()
                    ? QStringLiteral(", nothing asked yet")
                    : QStringLiteral(", last asked ") + QString::fromLatin1(session.lastAsked());
        if (connection == m_keyedBy)
            line += QStringLiteral(", keyed the transmitter");
        lines.append(line);
    }
    return lines;
}

void RigctlServer::accept()
{
    // One signal may stand for several waiting clients, so the queue is emptied each time.
    while (QTcpSocket* socket = m_listener.nextPendingConnection()) {
        if (m_connections.size() >= kMostClients) {
            Log::warning(QStringLiteral("rigctl: refused a client at %1: %2 connected")
                             .arg(endpoint(socket->peerAddress(), socket->peerPort()))
                             .arg(kMostClients));
            // The socket taken from the listener is still this function's to dispose of, as no
            // connection has taken it over.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        add(new RigctlConnection(socket, m_hub, m_lineTimeoutMs, this));
    }
}

void RigctlServer::add(RigctlConnection* connection)
{
    m_connections.append(connection);
    Log::debug(QStringLiteral("rigctl: client at ") + connection->session().peer());
    // closed is emitted from within the connection's own code, so deleting it directly would pull
    // the object from under the running call.
    connect(connection, &RigctlConnection::closed, this, [this, connection] {
        remove(connection);
        connection->deleteLater();
    });
    // The latest signal from any client decides: keying records that client, unkeying clears the
    // record.
    connect(&connection->session(), &RigctlSession::keyed, this,
            [this, connection](bool on) { m_keyedBy = on ? connection : nullptr; });
    emit clientsChanged();
}

void RigctlServer::remove(RigctlConnection* connection)
{
    // Needs a live connection, as it reads the session's peer and client; both callers delete only
    // afterwards.
    m_connections.removeOne(connection);
    Log::debug(QStringLiteral("rigctl: client at %1 gone").arg(connection->session().peer()));
    m_hub.forget(connection->session().client());
    if (connection == m_keyedBy) {
        // A program that crashed must not leave the station on the air.
        m_keyedBy = nullptr;
        Log::warning(QStringLiteral("rigctl: the client at ") + connection->session().peer() +
                     QStringLiteral(" went away with the transmitter keyed; unkeying it"));
        RigctlWrite::unkey(m_hub);
    }
    emit clientsChanged();
}
