/*
 * Moves bytes between one client's socket and its RigctlSession. Arriving data and the session's
 * ready signal both lead to readLines, which hands over one line at a time while the session is
 * not busy; answers come back through send. A drop and a disconnect both finish in end, which
 * emits closed at most once, so the owner can clean up on that signal.
 */
#include "RigctlConnection.h"

#include "Log.h"

#include <QTcpSocket>

namespace
{
QString peerOf(const QTcpSocket& socket)
{
    return socket.peerAddress().toString() + QLatin1Char(':') + QString::number(socket.peerPort());
}
} // namespace

RigctlConnection::RigctlConnection(QTcpSocket* socket, RigHub& hub, int lineTimeoutMs,
                                   QObject* parent)
    : QObject(parent), m_socket(socket), m_session(hub, peerOf(*socket))
{
    m_socket->setParent(this);
    // Must stay above kLongestLine, or an overlong line would fill the buffer without tripping the
    // length check in readLines.
    m_socket->setReadBufferSize(kReadBuffer);
    // Each answer goes out at once, not held back to join the next one.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_lineTimer.setSingleShot(true);
    m_lineTimer.setInterval(lineTimeoutMs);
    connect(&m_lineTimer, &QTimer::timeout, this,
            [this] { drop(QStringLiteral("a line begun and not ended")); });
    connect(m_socket, &QTcpSocket::readyRead, this, &RigctlConnection::readLines);
    connect(m_socket, &QTcpSocket::disconnected, this, &RigctlConnection::end);
    connect(&m_session, &RigctlSession::ready, this, &RigctlConnection::readLines);
    connect(&m_session, &RigctlSession::answered, this, &RigctlConnection::send);
    connect(&m_session, &RigctlSession::closeRequested, this, [this] {
        m_closing = true;
        m_socket->disconnectFromHost();
    });
}

void RigctlConnection::drop(const QString& why)
{
    if (m_ended)
        return;
    Log::warning(QStringLiteral("rigctl: dropped the client at ") + m_session.peer() +
                 QStringLiteral(": ") + why);
    // Set before abort, so that a readLines loop further up the stack, whose answer led here
    // through send, takes no more lines. abort can emit disconnected and so run end at once; the
    // call after it covers a socket that was already disconnected.
    m_closing = true;
    m_socket->abort();
    end();
}

void RigctlConnection::readLines()
{
    // All that has arrived, not one line per signal: a client may send many at once.
    while (!m_closing && !m_session.busy() && m_socket->canReadLine()) {
        // One byte more than the limit leaves room for the line end: 1024 bytes and '\n' pass,
        // while 1025 bytes without one come back unterminated and end the connection.
        const QByteArray line = m_socket->readLine(kLongestLine + 1);
        if (!line.endsWith('\n'))
            return drop(QStringLiteral("a line longer than %1 bytes").arg(kLongestLine));
        m_lineTimer.stop();
        m_session.handle(line);
    }
    if (m_closing || m_session.busy() || m_socket->bytesAvailable() == 0) {
        m_lineTimer.stop();
        return;
    }
    if (m_socket->bytesAvailable() > kLongestLine)
        return drop(QStringLiteral("a line longer than %1 bytes").arg(kLongestLine));
    // Not restarted for a line already begun, so a client sending a byte now and then gains no
    // time.
    if (!m_lineTimer.isActive())
        m_lineTimer.start();
}

void RigctlConnection::send(const QByteArray& text)
{
    if (m_ended)
        return;
    m_socket->write(text);
    if (m_socket->bytesToWrite() > kMostUnsent)
        drop(QStringLiteral("more than %1 bytes of answers it does not take").arg(kMostUnsent));
}

void RigctlConnection::end()
{
    if (m_ended)
        return;
    m_ended = true;
    m_lineTimer.stop();
    emit closed();
}
