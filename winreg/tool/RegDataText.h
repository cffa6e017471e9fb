#pragma once

#include "RegType.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <optional>

// Value data as the tool's user writes it after /d and as query shows it. Text is stored as
// 8-bit ANSI (Windows-1252) with a terminating NUL; in text, "\0" stands for a NUL byte (the
// separator of REG_MULTI_SZ) and "\\" for a backslash.
class RegDataText
{
public:
    // "REG_SZ" and the like; other type numbers as "REG_0x..." .
    static QString typeName(RegType type);
    // The type named (letters in any case), when there is one of that name.
    static std::optional<RegType> typeFromName(QStringView name);
    // The data bytes for /d text of the type; nothing when the text does not fit the type.
    // Numbers are decimal or 0x hex; REG_BINARY, REG_NONE and other types take hex digits.
    static std::optional<QByteArray> parse(RegType type, QStringView text);
    // The data as query shows it: text without its terminator, numbers in 0x hex, bytes in hex.
    static QString display(RegType type, const QByteArray& data);
    // 8-bit text bytes with "\0" escapes decoded, before the type's terminator is added.
    static QByteArray unescape(QStringView text);
};
