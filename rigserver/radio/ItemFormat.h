#pragma once

#include <QChar>
#include <QString>

// The texts of the published items. The S-meter level maps a reading in dB over S9 onto the
// bar that Vandrel draws from level × 256: S0 (-54 dB) is 0, S9 is 92/256 (bar position 92,
// the last green segment), linear in dB between; above S9 linear in dB up to 1 at S9+60.
class ItemFormat
{
public:
    static constexpr int s0Db = -54;       // S0 in dB relative to S9; 6 dB per S-unit
    static constexpr int fullScaleDb = 60; // S9+60 fills the bar
    static constexpr int s9Position = 92;  // bar position of S9

    // The frequency in MHz with six decimals and a full stop: 14074000 gives "14.074000".
    static QString frequency(qint64 hz);
    // The bar level (0 to 1) of a reading in dB relative to S9.
    static double sMeterLevel(int dbOverS9);
    // The level as short decimal text (at most four decimals, no exponent) with the given
    // separator; Vandrel's bar position (text × 256, cut to an integer) equals level × 256 cut.
    static QString levelText(double level, QChar separator);
    // The reading as an S-meter shows it: "S0" to "S9", "S9+20".
    static QString sMeterString(int dbOverS9);
};
