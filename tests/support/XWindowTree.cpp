#include "XWindowTree.h"

#include "ChildProcess.h"
#include "TestEnvironment.h"

#include <QStringList>

namespace
{
// What xwininfo says with these arguments; empty when it failed.
QString xwininfo(const QStringList& arguments)
{
    ChildProcess process;
    process.start(TestEnvironment::hostProgram(QStringLiteral("xwininfo")), arguments);
    if (!process.waitForFinished(15000) || process.exitCode() != 0)
        return QString();
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}
} // namespace

QString XWindowTree::find(const QString& name)
{
    // Lines read: 0x600007 "Vandrel 1.1.6": ("vandrel" "Vandrel")  414x118+189+106  ...
    // Qt's helper windows, a 1x1 one named after the program among them, have no class.
    const QString quoted = QLatin1Char('"') + name + QStringLiteral("\": (\"");
    const QString tree = xwininfo({QStringLiteral("-root"), QStringLiteral("-tree")});
    for (const QString& line : tree.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed.section(QLatin1Char(' '), 1).startsWith(quoted))
            return trimmed.section(QLatin1Char(' '), 0, 0);
    }
    return QString();
}

bool XWindowTree::isViewable(const QString& id)
{
    return xwininfo({QStringLiteral("-id"), id}).contains(QStringLiteral("Map State: IsViewable"));
}
