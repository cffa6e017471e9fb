/*
 * Accepts clients on a free loopback port, pairs each with a new socket to the target and relays
 * both ways, every chunk written by its own timer m_delayMs after it was read.
 */
#include "DelayingProxy.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

DelayingProxy::DelayingProxy(quint16 target, int delayMs) : m_target(target), m_delayMs(delayMs)
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, &DelayingProxy::accept);
}

QString DelayingProxy::address() const
{
    return QStringLiteral("127.0.0.1:") + QString::number(m_server.serverPort());
}

void DelayingProxy::accept()
{
    while (QTcpSocket* client = m_server.nextPendingConnection()) {
        // The client owns its server socket, so deleting the client after it disconnects removes
        // both.
        auto* server = new QTcpSocket(client);
        server->connectToHost(QHostAddress::LocalHost, m_target);
        relayLater(client, server);
        relayLater(server, client);
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        connect(server, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
    }
}

void DelayingProxy::relayLater(QTcpSocket* from, QTcpSocket* to)
{
    // The destination is held weakly because its socket may be deleted while a chunk still waits.
    connect(from, &QTcpSocket::readyRead, this, [this, from, to = QPointer<QTcpSocket>(to)] {
        const QByteArray bytes = from->readAll();
        QTimer::singleShot(m_delayMs, Qt::PreciseTimer, this, [to, bytes] {
            if (to)
                to->write(bytes);
        });
    });
}
