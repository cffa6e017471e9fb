#include "LocaleDecimalSeparator.h"

#include "AnsiCodec.h"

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
    // Numbers travel as Windows-1252 text: a separator outside it (or a legacy code page's byte
    // that is not UTF-8) could never be written or matched.
    const bool usable = radix.size() == 1 && radix.front() != QChar::ReplacementCharacter &&
                        AnsiCodec::encode(radix) != "?";
    return usable ? radix.front() : QChar(u'.');
}
