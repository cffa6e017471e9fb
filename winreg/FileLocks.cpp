/*
 * Takes a snapshot of the lock list as pairs of inode and process; later changes show only in a
 * new current().
 */
#include "FileLocks.h"

#include <QByteArrayList>
#include <QFile>

FileLocks FileLocks::current()
{
    FileLocks locks;
    QFile list(QStringLiteral("/proc/locks"));
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text))
        return locks;
    // Lines read "1: POSIX  ADVISORY  READ 11405 fe:00:10952758 1073741826 1073742335", with
    // "->" after the number for a process that waits for the lock.
    for (const QByteArray& line : list.readAll().split('\n')) {
        const QByteArrayList fields = line.simplified().split(' ');
        // The file is found by its three parts, not by position, because "->" shifts the fields;
        // the process id stands just before it. The line above gives inode 10952758 and process
        // 11405.
        for (qsizetype i = 1; i < fields.size(); ++i) {
            const QByteArrayList file = fields[i].split(':');
            bool inodeRead = false;
            bool processRead = false;
            const quint64 inode = file.size() == 3 ? file[2].toULongLong(&inodeRead) : 0;
            const qint64 process = fields[i - 1].toLongLong(&processRead);
            if (inodeRead && processRead) {
                locks.m_holders.insert(inode, process);
                break;
            }
        }
    }
    return locks;
}
