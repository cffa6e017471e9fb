#pragma once

#include "RegStatus.h"

#include <QStringList>
#include <QStringView>

// Longest key name a path segment may have, as in the Windows registry.
inline constexpr qsizetype kMaxKeyNameLength = 255;

// Splits a key path into its names. One leading and one trailing backslash are allowed; the
// empty path gives no names. An empty or too long name gives InvalidParameter.
RegStatus splitRegPath(QStringView path, QStringList& names);
