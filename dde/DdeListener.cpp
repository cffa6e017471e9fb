/*
 * Opens a Unix socket, hands each accepted descriptor to a callback and tells its owner when the
 * socket is lost. A notifier wakes acceptPending, and a watcher on the socket's directory wakes
 * checkFile; either can end in fail, which closes first and signals afterwards. A descriptor of -1
 * means closed, and the device and inode recorded by listen tell the listener's own file from a
 * replacement.
 */
#include "DdeListener.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
// Accepts per wake-up, so a stream of connections cannot hold the event loop.
constexpr int kAcceptsPerWakeUp = 64;

QString systemError(int error)
{
    return QString::fromLocal8Bit(strerror(error));
}
} // namespace

DdeListener::DdeListener(ConnectionHandler onConnection, QObject* parent)
    : QObject(parent), m_onConnection(std::move(onConnection))
{
}

DdeListener::~DdeListener()
{
    close();
}

bool DdeListener::listen(const QString& path, QString* error)
{
    close();
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path needs room for its terminating zero: with Linux's 108-byte sun_path, 107 bytes fit
    // and 108 are refused.
    if (native.size() >= qsizetype(sizeof address.sun_path)) {
        *error = QStringLiteral("Socket path too long: %1").arg(path);
        return false;
    }
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    struct stat info {
    };
    // Mode 0600 is set between bind and listen, as no client can connect before listen.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(native.constData(), 0600) != 0 || ::listen(fd, SOMAXCONN) != 0 ||
        ::stat(native.constData(), &info) != 0) {
        *error = QStringLiteral("Cannot listen on %1: %2").arg(path, systemError(errno));
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    m_fd = fd;
    m_path = path;
    m_device = info.st_dev;
    m_inode = info.st_ino;
    m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &DdeListener::acceptPending);
    m_watcher = std::make_unique<QFileSystemWatcher>(QStringList{QFileInfo(path).path()});
    connect(m_watcher.get(), &QFileSystemWatcher::directoryChanged, this, &DdeListener::checkFile);
    return true;
}

void DdeListener::close()
{
    if (m_fd < 0)
        return;
    // The watcher goes before the unlink, so the listener does not report its own removal, and the
    // notifier before its descriptor is closed.
    m_watcher.reset();
    m_notifier.reset();
    if (ownsFile())
        ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_fd);
    m_fd = -1;
    m_short = false;
}

void DdeListener::acceptPending()
{
    // Only successful accepts count. With 100 clients waiting, 64 are taken now and the rest on
    // the next wake-up, as the notifier fires again while connections wait. The handler may close
    // the listener, hence the check each round.
    for (int accepted = 0; accepted < kAcceptsPerWakeUp && isListening();) {
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            ++accepted;
            if (std::exchange(m_short, false))
                qWarning("dde: %s: accepting connections again", qPrintable(m_path));
            m_onConnection(fd);
            continue;
        }
        switch (errno) {
        case EINTR:
        case ECONNABORTED:
        case EPROTO:
            continue;
        case EAGAIN:
            return;
        case EMFILE:
        case ENFILE:
        case ENOBUFS:
        case ENOMEM:
            pause();
            return;
        default:
            fail(QStringLiteral("accept failed: %1").arg(systemError(errno)));
            return;
        }
    }
}

void DdeListener::pause()
{
    // Said once per shortage; the connections wait in the socket's backlog meanwhile.
    if (!std::exchange(m_short, true))
        qWarning("dde: %s: out of file descriptors, pausing new connections", qPrintable(m_path));
    // Waiting connections keep the socket readable, so an enabled notifier would fire again at
    // once.
    m_notifier->setEnabled(false);
    QTimer::singleShot(kPauseMs, this, [this] {
        if (m_notifier)
            m_notifier->setEnabled(true);
    });
}

void DdeListener::checkFile()
{
    if (isListening() && !ownsFile())
        fail(QStringLiteral("the socket file %1 was removed").arg(m_path));
}

bool DdeListener::ownsFile() const
{
    struct stat info {
    };
    return ::lstat(QFile::encodeName(m_path).constData(), &info) == 0 && info.st_dev == m_device &&
           info.st_ino == m_inode;
}

void DdeListener::fail(const QString& reason)
{
    // Closing first lets a slot connected to lost call listen on this object again.
    close();
    emit lost(reason);
}
