#pragma once

#include <QMultiHash>
#include <QtGlobal>

// The file locks that processes hold, as /proc/locks lists them: which processes hold a lock
// on which file. SQLite connections in WAL mode keep a read lock on the database file and on
// its WAL index while open. Files are told apart by inode alone: the device /proc/locks names
// is the file system's, which differs from stat's on some (btrfs).
class FileLocks
{
public:
    // The locks held now; none when /proc/locks cannot be read.
    static FileLocks current();

    bool isLocked(quint64 inode) const { return m_holders.contains(inode); }
    // The processes that hold a lock on the file, each once per lock.
    QList<qint64> holders(quint64 inode) const { return m_holders.values(inode); }

private:
    QMultiHash<quint64, qint64> m_holders; // inode, process id
};
