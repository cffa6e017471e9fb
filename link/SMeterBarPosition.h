#pragma once

#include <QChar>
#include <QString>

// The LED bar position 0..255 for an S-meter text, where 0 to 1 spans the bar: the text read
// as an extended-precision number with the given decimal separator, times 256 as a double,
// capped at 255, written in general format and read back up to its first non-digit. Empty text
// gives 0. Throws ConvertError for text that is no number (or a negative result) and
// OverflowError when the product is beyond the double range.
quint16 SMeterBarPosition(const QString& text, QChar decimalSeparator);
