#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <chrono>
#include <sys/types.h>

struct sqlite3;

// Tells whether the files of an SQLite connection are still the ones at their paths: a sync or
// backup program may have put another database file in place (by rename), or someone removed
// the WAL index ("-shm"), which the next program then makes anew. A connection left on the old
// files reads a database nobody writes any more. Looks by path (stat) only: opening and closing
// the files beside SQLite would drop SQLite's locks on them.
class DatabaseFileWatch
{
public:
    struct Replaced {
        bool database = false;
        bool index = false;
        explicit operator bool() const { return database || index; }
    };

    // A process that has the WAL index at the path of connection's database file in use for
    // another database file, one that was replaced at the path and that it still has open: a
    // connection that reads now would take that file's latest pages in the WAL for pages of its
    // own. 0 when there is none. Asks before the connection has read.
    static qint64 foreignIndexHolder(sqlite3* connection);

    // True when another connection of this process still has the files that were replaced at
    // their paths since the last attach open. SQLite shares the WAL index among the connections
    // of a process: a connection opened now would go on with the old index, or map the index
    // file a second time, and closing one of the two would drop the process's locks on it.
    bool replacedFilesStillOpen() const;

    // Watches the files of connection: the database file it has open and, when indexed, the
    // WAL index and the WAL now at their paths (the connection has read in WAL mode, so SQLite
    // has opened those).
    void attach(sqlite3* connection, bool indexed);
    void detach();

    // How long after a look the next one is due: 1 s unless set.
    std::chrono::milliseconds interval() const { return m_interval; }
    void setInterval(std::chrono::milliseconds interval) { m_interval = interval; }

    // What was replaced since the attach: looks when the interval has passed since the last
    // look, or at once when now. A database file that is missing at its path is not replaced.
    Replaced check(bool now);

    // True when some connection, of any process, holds the database file now at the path open
    // (SQLite connections in WAL mode keep a read lock on it).
    bool replacementInUse() const;
    // True when the WAL that the connection writes is no longer at its path and no other
    // connection has begun another there: what the connection committed since the last
    // checkpoint is then in no file that another reads, and it alone can still move it into the
    // database file.
    bool walOrphaned() const;

private:
    // A file as stat saw it at a path.
    struct FileId {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        bool isSameFile(const FileId& other) const
        {
            return exists && other.exists && device == other.device && inode == other.inode;
        }
    };

    // A monotonic time that costs neither a system call nor much else: it is read on every call
    // of a store, and a look is due at most once a second.
    static std::chrono::nanoseconds coarseNow();
    static FileId fileAt(const QByteArray& path);
    static bool inUse(const FileId& file);
    bool databaseMoved() const;
    bool indexMoved() const;

    sqlite3* m_connection = nullptr;
    QByteArray m_databasePath;
    QByteArray m_indexPath;
    QByteArray m_walPath;
    FileId m_database;
    FileId m_index; // not there when the connection has no WAL index
    FileId m_wal;
    // The files of the connection last detached, until the next attach.
    FileId m_leftDatabase;
    FileId m_leftIndex;
    std::chrono::milliseconds m_interval{1000};
    std::chrono::nanoseconds m_lastLook{0};
};
