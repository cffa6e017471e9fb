/*
 * Visits a key, then descends depth first into its subkeys. The first status other than Success,
 * whether from reading, opening or the visitor, skips all remaining work and is returned to the
 * outermost caller.
 */
#include "RegKeyTree.h"

RegStatus RegKeyTree::walk(const RegKey& key, const QString& fullName, bool recurse,
                           const Visitor& visit)
{
    QList<RegValue> values;
    QStringList subkeys;
    RegStatus status = key.values(values);
    if (status == RegStatus::Success)
        status = key.subkeyNames(subkeys);
    if (status == RegStatus::Success)
        status = visit(fullName, values, subkeys);
    for (qsizetype i = 0; recurse && i < subkeys.size() && status == RegStatus::Success; ++i) {
        RegKey subkey;
        status = key.openSubkey(subkeys[i], RegAccess::Read, subkey);
        if (status == RegStatus::Success)
            status = walk(subkey, fullName + u'\\' + subkeys[i], true, visit);
    }
    return status;
}
