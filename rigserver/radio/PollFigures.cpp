/*
 * Renders the poll statistics as six lines of plain text, with no newline after the last. text()
 * formats the totals itself and leaves the lines per reading and the command line to two helpers,
 * which also cover the case where nothing has been counted yet.
 */
#include "PollFigures.h"

#include <QStringList>

namespace
{
QString readsLine(const char* name, const PollFigures::Reads& reads)
{
    // Without reads the mean is 0 rather than a division by zero; 4 reads taking 50 ms give 12.5.
    const double each = reads.count > 0 ? reads.busyMs / reads.count : 0;
    return QStringLiteral("%1: %2 reads, %3 ms each, every %4 ms now")
        .arg(QLatin1String(name))
        .arg(reads.count)
        .arg(each, 0, 'f', 1)
        .arg(reads.intervalMs, 0, 'f', 0);
}

QString commandsLine(int commands, double lastMs)
{
    QString line = QStringLiteral("commands: %1").arg(commands);
    if (commands > 0)
        line += QStringLiteral(", the last began on the bus at %1 ms (monotonic clock)")
                    .arg(lastMs, 0, 'f', 3);
    return line;
}
} // namespace

QString PollFigures::text() const
{
    return QStringList{QStringLiteral("bus: %1 ms busy of %2 ms (%3 %)")
                           .arg(busyMs, 0, 'f', 1)
                           .arg(elapsedMs, 0, 'f', 1)
                           .arg(100 * share(), 0, 'f', 1),
                       readsLine("frequency", of(RadioReading::Frequency)),
                       readsLine("S-meter", of(RadioReading::Strength)),
                       readsLine("mode", of(RadioReading::Mode)),
                       commandsLine(commands, lastCommandMs),
                       QStringLiteral("changes reported by the radio: %1").arg(announcements)}
        .join(QLatin1Char('\n'));
}
