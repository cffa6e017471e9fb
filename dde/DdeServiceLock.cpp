/*
 * Takes an exclusive lock on a file without waiting and holds it through the open descriptor.
 */
#include "DdeServiceLock.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

DdeServiceLock::~DdeServiceLock()
{
    if (m_fd >= 0)
        close(m_fd); // closing releases the lock
}

bool DdeServiceLock::acquire(const QString& path, QString* error)
{
    // O_NOFOLLOW makes a symbolic link at this path an error.
    const int fd =
        open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        *error =
            QStringLiteral("Cannot open %1: %2").arg(path, QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        *error = errno == EWOULDBLOCK ? QStringLiteral("The service is already served")
                                      : QStringLiteral("Cannot lock %1: %2")
                                            .arg(path, QString::fromLocal8Bit(strerror(errno)));
        close(fd);
        return false;
    }
    // The earlier descriptor goes only once the new lock is held, so a failed acquire keeps the
    // old lock.
    if (m_fd >= 0)
        close(m_fd);
    m_fd = fd;
    return true;
}
