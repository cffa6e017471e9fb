/*
 * Adds up per-thread counters from the task directory under /proc and takes resident memory from
 * the process's own status file. A file that cannot be read counts as 0, so a thread that exits
 * between the listing and the reading drops out quietly.
 */
#include "ProcFigures.h"

#include <QDir>
#include <QFile>

namespace
{
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Takes the first number after the name: "VmRSS:   5124 kB" gives 5124, and a missing field gives
// 0.
qint64 statusField(const QByteArray& status, const QByteArray& name)
{
    for (const QByteArray& line : status.split('\n')) {
        // The colon keeps a longer field name with the same beginning from matching.
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).simplified().split(' ').value(0).toLongLong();
    }
    return 0;
}
} // namespace

ProcFigures ProcFigures::read(qint64 pid)
{
    ProcFigures figures;
    const QString process = QStringLiteral("/proc/%1").arg(pid);
    const QStringList tasks =
        QDir(process + QStringLiteral("/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : tasks) {
        const QString path = process + QStringLiteral("/task/") + task;
        // schedstat: nanoseconds on a CPU, finer than the clock ticks of stat.
        figures.cpuNs +=
            readFile(path + QStringLiteral("/schedstat")).split(' ').value(0).toLongLong();
        figures.voluntarySwitches +=
            statusField(readFile(path + QStringLiteral("/status")), "voluntary_ctxt_switches");
    }
    figures.rssKiB = statusField(readFile(process + QStringLiteral("/status")), "VmRSS");
    return figures;
}
