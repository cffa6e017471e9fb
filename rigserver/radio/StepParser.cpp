/*
 * Turns the text of a command sequence into RigStep values, or throws CommanderError with a
 * message that quotes the offending word through Excerpt. parseAll() runs parse() on each text and
 * returns steps only when all of them parse, so no sequence comes out in part.
 */
#include "StepParser.h"

#include "CommanderError.h"
#include "Excerpt.h"
#include "HamlibRadio.h"

#include <algorithm>

namespace
{
// Twelve digits are enough for highestHz and can't overflow a qint64. Signs, points and exponents
// are refused, though leading zeros pass.
bool isDecimal(QStringView word)
{
    if (word.isEmpty() || word.size() > 12)
        return false;
    return std::all_of(word.begin(), word.end(),
                       [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}
} // namespace

RigStep StepParser::parse(QStringView text)
{
    const QList<QStringView> words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        throw CommanderError(QStringLiteral("empty step"));
    const QStringView command = words.first();
    RigStep step;
    if (command == u"F" || command == u"set_freq") {
        if (words.size() != 2)
            throw CommanderError(QStringLiteral("F takes one frequency in hertz"));
        step.kind = RigStep::Kind::Frequency;
        step.frequencyHz = number(words[1], 1, highestHz, "frequency");
        return step;
    }
    if (command == u"M" || command == u"set_mode") {
        if (words.size() < 2 || words.size() > 3)
            throw CommanderError(QStringLiteral("M takes a mode and an optional passband"));
        if (!HamlibRadio::isKnownMode(words[1].toString()))
            throw CommanderError(QStringLiteral("unknown mode: ") + Excerpt::of(words[1]));
        step.kind = RigStep::Kind::Mode;
        step.mode = words[1].toString();
        // The cast to int loses nothing, as number() lets through at most widestPassbandHz.
        if (words.size() == 3)
            step.passbandHz = int(number(words[2], 0, widestPassbandHz, "passband"));
        return step;
    }
    throw CommanderError(QStringLiteral("unknown command: ") + Excerpt::of(command));
}

QList<RigStep> StepParser::parseAll(const QStringList& texts)
{
    QList<RigStep> steps;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        try {
            steps.append(parse(texts[i]));
        } catch (const CommanderError& error) {
            // The index counts from 0 and the message from 1: a fault in texts[0] reads "step 1:
            // ...".
            throw CommanderError(QStringLiteral("step ") + QString::number(i + 1) +
                                 QStringLiteral(": ") + error.message());
        }
    }
    return steps;
}

qint64 StepParser::number(QStringView word, qint64 lowest, qint64 highest, const char* what)
{
    // -1 lies below both lower bounds in use, 1 for a frequency and 0 for a passband, so a
    // malformed word fails the range check and gets the same message.
    const qint64 value = isDecimal(word) ? word.toLongLong() : -1;
    if (value < lowest || value > highest)
        throw CommanderError(QStringLiteral("bad ") + QLatin1String(what) + QStringLiteral(": ") +
                             Excerpt::of(word));
    return value;
}
