#include "XWindowTree.h"

#include "ChildProcess.h"
#include "TestEnvironment.h"

#include <QStringList>

QString XWindowTree::find(const QString& name)
{
    ChildProcess xwininfo;
    xwininfo.start(TestEnvironment::hostProgram(QStringLiteral("xwininfo")),
                   {QStringLiteral("-root"), QStringLiteral("-tree")});
    if (!xwininfo.waitForFinished(15000) || xwininfo.exitCode() != 0)
        return QString();
    // Lines read: 0x600007 "Vandrel 1.1.6": ("vandrel" "Vandrel")  414x118+189+106  ...
    // Qt's helper windows, a 1x1 one named after the program among them, have no class.
    const QString quoted = QLatin1Char('"') + name + QStringLiteral("\": (\"");
    const QString tree = QString::fromLocal8Bit(xwininfo.readAllStandardOutput());
    for (const QString& line : tree.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed.section(QLatin1Char(' '), 1).startsWith(quoted))
            return trimmed.section(QLatin1Char(' '), 0, 0);
    }
    return QString();
}
