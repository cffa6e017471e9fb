#include "DatabaseFileWatch.h"

#include <QFile>
#include <cstdio>
#include <sqlite3.h>
#include <sys/stat.h>
#include <time.h>

void DatabaseFileWatch::attach(sqlite3* connection, bool indexed)
{
    detach();
    m_connection = connection;
    // The name SQLite opened, symbolic links resolved; its index lies beside it.
    m_databasePath = sqlite3_db_filename(connection, "main");
    const QByteArray indexPath = m_databasePath + "-shm";
    struct stat index {
    };
    if (indexed && ::stat(indexPath.constData(), &index) == 0) {
        m_indexPath = indexPath;
        m_indexDevice = index.st_dev;
        m_indexInode = index.st_ino;
    }
    m_lastLook = coarseNow();
}

void DatabaseFileWatch::detach()
{
    m_connection = nullptr;
    m_databasePath.clear();
    m_indexPath.clear();
}

DatabaseFileWatch::Replaced DatabaseFileWatch::check(bool now)
{
    if (!m_connection)
        return {};
    const std::chrono::nanoseconds time = coarseNow();
    if (!now && time - m_lastLook < m_interval)
        return {};
    m_lastLook = time;
    struct stat database {
    };
    if (!databaseMoved())
        return {false, indexMoved()};
    if (::stat(m_databasePath.constData(), &database) != 0)
        return {}; // gone, perhaps for a moment: keep what is open until a file is there again
    return {true, indexMoved()};
}

std::chrono::nanoseconds DatabaseFileWatch::coarseNow()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

bool DatabaseFileWatch::databaseMoved() const
{
    // SQLite compares the file at the path with the one it has open.
    int moved = 0;
    sqlite3_file_control(m_connection, "main", SQLITE_FCNTL_HAS_MOVED, &moved);
    return moved != 0;
}

bool DatabaseFileWatch::indexMoved() const
{
    if (m_indexPath.isEmpty())
        return false;
    struct stat index {
    };
    return ::stat(m_indexPath.constData(), &index) != 0 || index.st_dev != m_indexDevice ||
           index.st_ino != m_indexInode;
}

bool DatabaseFileWatch::replacementInUse() const
{
    struct stat database {
    };
    QFile locks(QStringLiteral("/proc/locks"));
    if (::stat(m_databasePath.constData(), &database) != 0 ||
        !locks.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // Lines read "1: POSIX  ADVISORY  READ 11405 fe:00:10952758 1073741826 1073742335". The
    // device there is the file system's, which differs from stat's on some (btrfs): the inode
    // alone is compared.
    char file[32];
    std::snprintf(file, sizeof file, ":%llu ", static_cast<unsigned long long>(database.st_ino));
    return locks.readAll().contains(file);
}
