/*
 * Runs a non-blocking Unix stream socket from the event loop. connectTo() tries at once and lets
 * m_retry repeat the attempt while the backlog is full; becomeConnected() then sets up the
 * notifiers that drive readyRead() and flush(). Every way out passes through abort(), which resets
 * descriptor, state and queue together. Failures inside a caller's own call show in the result or
 * state, while those found later by the event loop are announced with failed().
 */
#include "LocalStream.h"

#include <QFile>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

LocalStream::LocalStream(QObject* parent) : QObject(parent)
{
    m_retry.setSingleShot(true);
    m_retry.setInterval(kRetryMs);
    connect(&m_retry, &QTimer::timeout, this, &LocalStream::tryConnect);
}

LocalStream::~LocalStream()
{
    abort();
}

void LocalStream::adopt(int descriptor)
{
    abort();
    m_fd = descriptor;
    becomeConnected();
}

void LocalStream::connectTo(const QString& path)
{
    abort();
    m_address = QFile::encodeName(path);
    // An address without room for its terminating zero is refused before a descriptor is opened,
    // leaving the stream Unconnected. tryConnect() relies on this bound for its memcpy.
    if (m_address.size() >= qsizetype(sizeof(sockaddr_un::sun_path)))
        return;
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_fd >= 0)
        tryConnect();
}

void LocalStream::tryConnect()
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, m_address.constData(), size_t(m_address.size()));
    if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        // Must be read before becomeConnected() overwrites the state. A connect that succeeds at
        // the first try emits nothing, since the caller of connectTo() sees it in state().
        const bool putOff = m_state == State::Connecting;
        becomeConnected();
        if (putOff)
            emit connected();
        return;
    }
    // The same descriptor is kept and tried again after kRetryMs.
    if (errno == EAGAIN || errno == EINTR) {
        m_state = State::Connecting;
        m_retry.start();
    } else if (m_state == State::Connecting) {
        fail();
    } else {
        abort();
    }
}

void LocalStream::becomeConnected()
{
    m_state = State::Connected;
    m_readNotifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    connect(m_readNotifier.get(), &QSocketNotifier::activated, this, &LocalStream::readyRead);
    m_writeNotifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Write);
    // A socket with room is writable nearly all the time, so this notifier would fire continuously
    // if left on with an empty queue.
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier.get(), &QSocketNotifier::activated, this, &LocalStream::flush);
}

QByteArray LocalStream::read(qsizetype max)
{
    if (!isConnected())
        return {};
    QByteArray bytes(max, Qt::Uninitialized);
    // MSG_DONTWAIT keeps an adopted descriptor from blocking, whatever mode it came in. max must
    // be above zero, because a result of 0 is taken as the peer's close.
    const ssize_t got = ::recv(m_fd, bytes.data(), size_t(max), MSG_DONTWAIT);
    if (got > 0) {
        bytes.truncate(got);
        return bytes;
    }
    if (got == 0 || (errno != EAGAIN && errno != EINTR))
        abort();
    return {};
}

bool LocalStream::write(const QByteArray& bytes)
{
    if (!isConnected())
        return false;
    // With nothing queued, write straight away: switching the write notifier on and off for
    // every message would cost the event loop two wake-ups.
    const qsizetype sent = m_output.isEmpty() ? sendSome(bytes.constData(), bytes.size()) : 0;
    if (sent < 0) {
        abort();
        return false;
    }
    // If 600 of 1000 bytes were taken, the other 400 are queued. With a queue already there, sent
    // is 0 and everything goes behind it, which keeps the byte order.
    if (sent < bytes.size()) {
        m_output.append(bytes.constData() + sent, bytes.size() - sent);
        m_writeNotifier->setEnabled(true);
    }
    return true;
}

void LocalStream::flush()
{
    const qsizetype sent = sendSome(m_output.constData(), m_output.size());
    if (sent < 0) {
        fail();
        return;
    }
    m_output.remove(0, sent);
    if (m_output.isEmpty())
        m_writeNotifier->setEnabled(false);
}

qsizetype LocalStream::sendSome(const char* data, qsizetype size)
{
    const ssize_t sent = ::send(m_fd, data, size_t(size), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent >= 0)
        return sent;
    // 0 means nothing could be taken for now and the bytes stay due; -1 means the connection is
    // lost.
    return errno == EAGAIN || errno == EINTR ? 0 : -1;
}

void LocalStream::abort()
{
    m_retry.stop();
    // Only switched off: this may run inside a notifier's own signal.
    if (m_readNotifier)
        m_readNotifier->setEnabled(false);
    // Both notifiers are off before the descriptor is closed, as its number may soon be reused for
    // something else.
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(false);
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_state = State::Unconnected;
    m_output.clear();
}

void LocalStream::fail()
{
    // Resetting first lets a handler of failed() find the stream Unconnected and start a new
    // connect.
    abort();
    emit failed();
}
