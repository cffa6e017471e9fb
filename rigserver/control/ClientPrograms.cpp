#include "ClientPrograms.h"

#include "DdeServer.h"

#include <QFile>
#include <QFileInfo>
#include <QList>

namespace
{
// The name of a process's program; "process PID" when it cannot be told.
QString nameOf(qint64 process)
{
    const QString proc = QStringLiteral("/proc/%1/").arg(process);
    // The program file's name in full; the kernel's short name (15 bytes) where that is hidden.
    QString name = QFileInfo(QFile::symLinkTarget(proc + QStringLiteral("exe"))).fileName();
    name.remove(QStringLiteral(" (deleted)"));
    if (name.isEmpty()) {
        QFile comm(proc + QStringLiteral("comm"));
        if (comm.open(QIODevice::ReadOnly))
            name = QString::fromUtf8(comm.readAll()).trimmed();
    }
    return name.isEmpty() ? QStringLiteral("process %1").arg(process) : name;
}
} // namespace

QStringList ClientPrograms::of(const DdeServer& dde)
{
    QList<qint64> seen;
    QStringList programs;
    for (quint64 conversation : dde.conversations()) {
        const qint64 process = dde.conversationProcess(conversation);
        if (process <= 0 || seen.contains(process))
            continue;
        seen.append(process);
        programs.append(QStringLiteral("%1 (%2)").arg(nameOf(process)).arg(process));
    }
    return programs;
}
