/*
 * Translates between key names as typed and paths below the hive's root, comparing hive names
 * without regard to case.
 */
#include "RegKeyName.h"

#include <array>

namespace
{
constexpr std::array<QStringView, 2> kHiveNames = {u"HKEY_CURRENT_USER", u"HKCU"};

// The rest of name after a leading hive name, or nothing when it does not begin with one.
std::optional<QStringView> afterHive(QStringView name)
{
    for (const QStringView hive : kHiveNames) {
        if (name.compare(hive, Qt::CaseInsensitive) == 0)
            return QStringView();
        // The backslash is required so that a longer first part, such as "HKCUX", is not taken for
        // the hive.
        if (name.startsWith(hive, Qt::CaseInsensitive) && name.mid(hive.size()).startsWith(u'\\'))
            return name.mid(hive.size() + 1);
    }
    return std::nullopt;
}
} // namespace

std::optional<QString> RegKeyName::storePath(QStringView name)
{
    if (const std::optional<QStringView> rest = afterHive(name))
        return rest->toString();
    // Without a backslash, left(-1) gives the whole name. "HKLM" and "HKEY_USERS" are refused as
    // other hives, while a longer part such as "HKTools" passes as an ordinary key.
    const QStringView first = name.left(name.indexOf(u'\\'));
    if (first.startsWith(u"HKEY_", Qt::CaseInsensitive) ||
        (first.size() <= 4 && first.startsWith(u"HK", Qt::CaseInsensitive)))
        return std::nullopt;
    return name.toString();
}

bool RegKeyName::namesHive(QStringView name)
{
    return afterHive(name).has_value();
}

QString RegKeyName::fullName(QStringView storePath)
{
    if (storePath.startsWith(u'\\'))
        storePath = storePath.mid(1);
    if (storePath.endsWith(u'\\'))
        storePath.chop(1);
    const QString hive = kHiveNames[0].toString();
    return storePath.isEmpty() ? hive : hive + u'\\' + storePath.toString();
}
