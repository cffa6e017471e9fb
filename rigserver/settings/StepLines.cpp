/*
 * Turns the text of a step editor into a list of steps and back, and finds the first line that the
 * step parser rejects by catching its exception.
 */
#include "StepLines.h"

#include "CommanderError.h"
#include "StepParser.h"

namespace
{
QStringList lines(const QString& text)
{
    return text.split(QLatin1Char('\n'));
}
} // namespace

QStringList StepLines::steps(const QString& text)
{
    QStringList steps;
    for (const QString& line : lines(text)) {
        if (!line.trimmed().isEmpty())
            steps.append(line.trimmed());
    }
    return steps;
}

StepLines::Problem StepLines::check(const QString& text)
{
    const QStringList all = lines(text);
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (all[i].trimmed().isEmpty())
            continue;
        try {
            StepParser::parse(all[i].trimmed());
        } catch (const CommanderError& error) {
            return {int(i + 1), error.message()};
        }
    }
    return {};
}

QString StepLines::text(const QStringList& steps)
{
    return steps.join(QLatin1Char('\n'));
}
