#pragma once

#include "RegKey.h"
#include "RegStatus.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// A walk over a key and, when asked, everything below it, parents before their subkeys.
class RegKeyTree
{
public:
    // Called once per key with its full name, values and subkey names; a failure ends the walk.
    using Visitor = std::function<RegStatus(const QString& fullName, const QList<RegValue>& values,
                                            const QStringList& subkeys)>;

    // Visits key (named fullName), then its subkeys in order if recurse is true.
    static RegStatus walk(const RegKey& key, const QString& fullName, bool recurse,
                          const Visitor& visit);
};
