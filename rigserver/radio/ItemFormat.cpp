/*
 * Turns radio readings into display texts and a bar level, without keeping any state.
 * sMeterLevel() maps dB to a level from 0 to 1, and levelText() writes a level as a short decimal
 * that still lands on the same bar position.
 */
#include "ItemFormat.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kDecimals = 4;
constexpr int kScale = 10000; // 10^kDecimals
constexpr int kPositions = 256;

// The bar position that Vandrel computes from the text of scaled / kScale.
int positionOf(int scaled)
{
    return scaled * kPositions / kScale;
}
} // namespace

QString ItemFormat::frequency(qint64 hz)
{
    const qint64 whole = hz / 1000000;
    const qint64 fraction = std::abs(hz % 1000000);
    return QString::number(whole) + QLatin1Char('.') +
           QStringLiteral("%1").arg(fraction, 6, 10, QLatin1Char('0'));
}

double ItemFormat::sMeterLevel(int dbOverS9)
{
    const double s9 = double(s9Position) / kPositions;
    if (dbOverS9 <= s0Db)
        return 0;
    if (dbOverS9 <= 0)
        return s9 * double(dbOverS9 - s0Db) / -s0Db;
    if (dbOverS9 >= fullScaleDb)
        return 1;
    return s9 + (1 - s9) * double(dbOverS9) / fullScaleDb;
}

QString ItemFormat::levelText(double level, QChar separator)
{
    level = std::clamp(level, 0.0, 1.0);
    const int position = int(std::floor(level * kPositions));
    // 1/256 is position 1 but rounds to 39, which cuts back to position 0, so the step below makes
    // it 40 and the text 0.004.
    int scaled = int(std::lround(level * kScale));
    // Rounding may cross a segment edge; the neighbouring four-decimal value never does.
    if (positionOf(scaled) > position)
        --scaled;
    else if (positionOf(scaled) < position)
        ++scaled;
    if (scaled == kScale)
        return QStringLiteral("1");
    // Padding keeps the leading zeros: 40 becomes 0040, then 004. A scaled 0 loses every digit and
    // is written as 0.
    QString digits = QStringLiteral("%1").arg(scaled, kDecimals, 10, QLatin1Char('0'));
    while (digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    return digits.isEmpty() ? QStringLiteral("0") : QStringLiteral("0") + separator + digits;
}

QString ItemFormat::sMeterString(int dbOverS9)
{
    if (dbOverS9 > 0)
        return QStringLiteral("S9+") + QString::number(dbOverS9);
    // The division cuts to the unit reached: -10 dB gives 44 / 6 = 7, so S7.
    const int unit = std::clamp((dbOverS9 - s0Db) / 6, 0, 9);
    return QStringLiteral("S") + QString::number(unit);
}
