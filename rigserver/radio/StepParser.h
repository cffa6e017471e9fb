#pragma once

#include "RigStep.h"

#include <QList>
#include <QStringList>
#include <QStringView>

// Reads the steps of a command sequence, written like rigctl commands:
//   F <hertz>                  or  set_freq <hertz>
//   M <mode> [<passband>]      or  set_mode <mode> [<passband>]
// Words are separated by blanks; the hertz and passband are plain decimal integers; the mode
// is hamlib's name in capitals. Anything else fails: steps are data, never a shell command.
class StepParser
{
public:
    static constexpr qint64 highestHz = 100'000'000'000; // 100 GHz
    static constexpr int widestPassbandHz = 1'000'000;

    // One step; throws CommanderError naming what is wrong.
    static RigStep parse(QStringView text);
    // Every step, in order; throws at the first bad one, naming its number (1-based).
    static QList<RigStep> parseAll(const QStringList& texts);

private:
    static qint64 number(QStringView word, qint64 lowest, qint64 highest, const char* what);
};
