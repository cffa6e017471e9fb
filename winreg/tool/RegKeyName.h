#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// Key names as a user writes them: "HKCU\Software\X", "HKEY_CURRENT_USER\Software\X" or,
// without a hive, "Software\X". Only the current user's hive exists.
class RegKeyName
{
public:
    // The path below the hive's root; nothing when the name names another hive.
    static std::optional<QString> storePath(QStringView name);
    // True when the name begins with the current user's hive.
    static bool namesHive(QStringView name);
    // The full name for output: HKEY_CURRENT_USER followed by the path.
    static QString fullName(QStringView storePath);
};
