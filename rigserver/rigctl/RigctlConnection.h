#pragma once

#include "RigctlSession.h"

#include <QObject>
#include <QTimer>

class QTcpSocket;

// One TCP connection of a program that speaks hamlib's network protocol: takes every line
// that has arrived, each in turn as its session is ready for it, and sends the answers. What
// one client can hold is bounded: a line longer than kLongestLine bytes, a line begun and not
// ended within the line timeout, or more than kMostUnsent bytes of answers that the client
// has not taken, end its connection. While a change waits for the radio, its further lines
// wait in the socket, and past kReadBuffer bytes in the system's.
class RigctlConnection : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RigctlConnection)

public:
    static constexpr qsizetype kLongestLine = 1024;
    static constexpr qint64 kMostUnsent = 64 * 1024;
    static constexpr qint64 kReadBuffer = 16 * 1024;

    // Takes socket, a connected one; hub: the radio, which must outlive the connection.
    RigctlConnection(QTcpSocket* socket, RigHub& hub, int lineTimeoutMs, QObject* parent = nullptr);

    RigctlSession& session() { return m_session; }
    const RigctlSession& session() const { return m_session; }
    // Ends the connection now, saying why in the log.
    void drop(const QString& why);

signals:
    // The connection has ended (once).
    void closed();

private:
    void readLines();
    void send(const QByteArray& text);
    void end();

    QTcpSocket* m_socket;
    RigctlSession m_session;
    QTimer m_lineTimer;
    bool m_closing = false;
    bool m_ended = false;
};
