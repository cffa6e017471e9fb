#pragma once

#include <QChar>

// The decimal separator of the user's numeric locale (LC_ALL, LC_NUMERIC or LANG, read afresh
// on every call), or a full stop when that locale is unknown or names none.
QChar LocaleDecimalSeparator();
