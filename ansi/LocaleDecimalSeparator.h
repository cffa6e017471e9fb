#pragma once

#include <QChar>

// The decimal separator of the user's numeric locale (LC_ALL, LC_NUMERIC or LANG, read afresh
// on every call), or a full stop when that locale is unknown, names none, or names one that
// 8-bit ANSI text cannot carry. Vandrel reads numbers with it and the rig server writes them
// with it, so both sides must agree.
QChar LocaleDecimalSeparator();
