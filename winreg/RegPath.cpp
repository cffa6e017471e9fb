/*
 * Turns a key path into the list of names that key lookups descend through.
 */
#include "RegPath.h"

RegStatus splitRegPath(QStringView path, QStringList& names)
{
    names.clear();
    if (path.startsWith(u'\\'))
        path = path.mid(1);
    if (path.endsWith(u'\\'))
        path.chop(1);
    // Splitting an empty path would give one empty name, which the loop refuses.
    if (path.isEmpty())
        return RegStatus::Success;
    for (const QStringView name : path.split(u'\\')) {
        if (name.isEmpty() || name.size() > kMaxKeyNameLength) {
            names.clear();
            return RegStatus::InvalidParameter;
        }
        names.append(name.toString());
    }
    return RegStatus::Success;
}
