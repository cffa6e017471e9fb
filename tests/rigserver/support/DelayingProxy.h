#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

// A TCP relay on 127.0.0.1 that holds every chunk for a while each way, as a slow network
// between a client and a server does. Runs on the thread that owns it; the event loop must run.
class DelayingProxy : public QObject
{
    Q_OBJECT

public:
    // target: the server's port on 127.0.0.1; delayMs: the hold, each way.
    DelayingProxy(quint16 target, int delayMs);

    // "127.0.0.1:<port>" to connect to instead of the server.
    QString address() const;

private:
    void accept();
    void relayLater(QTcpSocket* from, QTcpSocket* to);

    QTcpServer m_server;
    quint16 m_target = 0;
    int m_delayMs = 0;
};
