// libFuzzer target: arbitrary text as the steps of a command sequence, one step a line. Steps
// that are read must read back the same from their written form.
#include "CommanderError.h"
#include "StepParser.h"

#include <cstdint>
#include <cstdlib>

namespace
{
QString written(const RigStep& step)
{
    if (step.kind == RigStep::Kind::Frequency)
        return QStringLiteral("F ") + QString::number(step.frequencyHz);
    QString text = QStringLiteral("M ") + step.mode;
    if (step.passbandHz >= 0)
        text += QLatin1Char(' ') + QString::number(step.passbandHz);
    return text;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QStringList lines =
        QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)).split(u'\n');
    QList<RigStep> steps;
    try {
        steps = StepParser::parseAll(lines);
    } catch (const CommanderError&) {
        return 0;
    }
    for (const RigStep& step : steps) {
        if (StepParser::parse(written(step)) != step)
            std::abort();
    }
    return 0;
}
