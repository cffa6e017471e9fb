#include "LocaleDecimalSeparator.h"

#include <QString>
#include <clocale>
#include <langinfo.h>

QChar LocaleDecimalSeparator()
{
    // A locale object of our own reads the environment anew and leaves the process-wide locale,
    // which printf and friends use, untouched.
    locale_t numeric = newlocale(LC_NUMERIC_MASK, "", locale_t(nullptr));
    if (numeric == locale_t(nullptr))
        return u'.';
    const QString radix = QString::fromUtf8(nl_langinfo_l(RADIXCHAR, numeric));
    freelocale(numeric);
    // A separator that is not one character of UTF-8 (a legacy code page) is not ours to guess.
    const bool usable = radix.size() == 1 && radix.front() != QChar::ReplacementCharacter;
    return usable ? radix.front() : QChar(u'.');
}
