/*
 * Shortens a quoted text to 40 characters plus its full length.
 */
#include "Excerpt.h"

QString Excerpt::of(QStringView text)
{
    if (text.size() <= longest)
        return text.toString();
    return text.left(longest).toString() + QStringLiteral("... (%1 characters)").arg(text.size());
}
