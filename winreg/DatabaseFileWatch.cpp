/*
 * Remembers which files lie at a connection's paths when it is attached and later compares them
 * with what stat finds there. check() is the look meant for frequent calls, held back by the
 * interval; the other questions look at once and ask FileLocks who still uses a file. detach()
 * hands the remembered files over to the "left" fields, so replacedFilesStillOpen() has something
 * to compare only between a detach and the next attach.
 */
#include "DatabaseFileWatch.h"

#include "FileLocks.h"

#include <QCoreApplication>
#include <algorithm>
#include <sqlite3.h>
#include <sys/stat.h>
#include <time.h>

void DatabaseFileWatch::attach(sqlite3* connection, bool indexed)
{
    // Also empties the index and WAL entries, which stay absent for a connection that is not
    // indexed: indexMoved() and walOrphaned() then answer false.
    detach();
    m_connection = connection;
    // The name SQLite opened, symbolic links resolved; its index and WAL lie beside it.
    m_databasePath = sqlite3_db_filename(connection, "main");
    m_indexPath = m_databasePath + "-shm";
    m_walPath = m_databasePath + "-wal";
    m_database = fileAt(m_databasePath);
    if (indexed) {
        m_index = fileAt(m_indexPath);
        m_wal = fileAt(m_walPath);
    }
    m_leftDatabase = {};
    m_leftIndex = {};
    m_lastLook = coarseNow();
}

void DatabaseFileWatch::detach()
{
    // A second detach in a row must not overwrite the files left by the first with empty entries.
    if (m_connection) {
        m_leftDatabase = m_database;
        m_leftIndex = m_index;
    }
    m_connection = nullptr;
    m_database = {};
    m_index = {};
    m_wal = {};
}

qint64 DatabaseFileWatch::foreignIndexHolder(sqlite3* connection)
{
    const QByteArray database = sqlite3_db_filename(connection, "main");
    const FileLocks locks = FileLocks::current();
    const QList<qint64> users = locks.holders(fileAt(database + "-shm").inode);
    const QList<qint64> readers = locks.holders(fileAt(database).inode);
    // One process with locks on both files shows that the index belongs to the database now at the
    // path. Index held by 11 and 12, database by 12: the answer is 0. Index held by 11 alone: the
    // answer is 11.
    const bool ownIndex = std::any_of(users.begin(), users.end(),
                                      [&](qint64 user) { return readers.contains(user); });
    return ownIndex ? 0 : users.value(0);
}

bool DatabaseFileWatch::replacedFilesStillOpen() const
{
    const auto replaced = [](const FileId& left, const QByteArray& path) {
        // A file that is gone counts as replaced here too, since a missing file is never the same
        // file.
        return left.exists && !fileAt(path).isSameFile(left);
    };
    const bool database = replaced(m_leftDatabase, m_databasePath);
    const bool index = replaced(m_leftIndex, m_indexPath);
    if (!database && !index)
        return false;
    const FileLocks locks = FileLocks::current();
    const qint64 self = QCoreApplication::applicationPid();
    return (database && locks.holders(m_leftDatabase.inode).contains(self)) ||
           (index && locks.holders(m_leftIndex.inode).contains(self));
}

DatabaseFileWatch::Replaced DatabaseFileWatch::check(bool now)
{
    if (!m_connection)
        return {};
    const std::chrono::nanoseconds time = coarseNow();
    if (!now && time - m_lastLook < m_interval)
        return {};
    // A look forced by now restarts the interval as well.
    m_lastLook = time;
    if (!databaseMoved())
        return {false, indexMoved()};
    if (!fileAt(m_databasePath).exists)
        return {}; // gone, perhaps for a moment: keep what is open until a file is there again
    return {true, indexMoved()};
}

std::chrono::nanoseconds DatabaseFileWatch::coarseNow()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

DatabaseFileWatch::FileId DatabaseFileWatch::fileAt(const QByteArray& path)
{
    struct stat file {
    };
    if (::stat(path.constData(), &file) != 0)
        return {};
    return {true, file.st_dev, file.st_ino, file.st_size};
}

bool DatabaseFileWatch::inUse(const FileId& file)
{
    return file.exists && FileLocks::current().isLocked(file.inode);
}

bool DatabaseFileWatch::databaseMoved() const
{
    // SQLite compares the file at the path with the one it has open.
    int moved = 0;
    // When the call fails, moved keeps its 0 and the database counts as unmoved.
    sqlite3_file_control(m_connection, "main", SQLITE_FCNTL_HAS_MOVED, &moved);
    return moved != 0;
}

bool DatabaseFileWatch::indexMoved() const
{
    return m_index.exists && !fileAt(m_indexPath).isSameFile(m_index);
}

bool DatabaseFileWatch::replacementInUse() const
{
    return inUse(fileAt(m_databasePath));
}

bool DatabaseFileWatch::walOrphaned() const
{
    const FileId wal = fileAt(m_walPath);
    // A WAL with content at the path means that another connection has begun its own; an empty one
    // does not.
    if (!m_wal.exists || wal.isSameFile(m_wal) || wal.size > 0)
        return false;
    // Another program that has opened the database since keeps pages of it in memory, which
    // the move would make stale without its noticing.
    const FileId index = fileAt(m_indexPath);
    return !index.exists || index.isSameFile(m_index) || !inUse(index);
}
