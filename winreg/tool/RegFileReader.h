#pragma once

#include "RegFileOperation.h"

#include <QList>
#include <QString>

// Reads the text of a .reg file ("Windows Registry Editor Version 5.00") into the changes it
// asks for. The whole text is checked before anything is changed, so a malformed file
// changes nothing.
class RegFileReader
{
public:
    // The operations of text; false with errorText() set (naming the line) when malformed.
    bool parse(const QString& text);

    const QList<RegFileOperation>& operations() const { return m_operations; }
    QString errorText() const { return m_error; }

private:
    bool parseLine(const QString& line);
    bool parseSection(QStringView name);
    bool parseValue(QStringView line);

    QList<RegFileOperation> m_operations;
    QString m_keyPath;    // the key values go to; empty before the first section
    bool m_inKey = false; // false before the first section and after a deleted key
    QString m_error;
};
