#pragma once

#include "RegValue.h"

#include <QString>
#include <QStringView>
#include <optional>

// The line syntax of .reg files shared by export and import: the header, quoted names and
// strings, and the forms of value data ("text", dword:, hex:, hex(N):).
class RegFileFormat
{
public:
    // The first line of a file ("Windows Registry Editor Version 5.00").
    static const QString header;

    // "name"=data or @=data for the default value; a hex list wraps at 80 columns.
    static QString valueLine(const RegValue& value);
    // Text in double quotes with \ and " escaped.
    static QString quote(QStringView text);
    // The data after "=" as a value of the given name; nothing when it is malformed.
    static std::optional<RegValue> parseData(const QString& name, QStringView data);
    // A quoted string at the start of text, unescaped, and how many characters it took;
    // nothing when there is no closing quote.
    static std::optional<std::pair<QString, qsizetype>> unquote(QStringView text);
};
