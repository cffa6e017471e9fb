#pragma once

#include "RegKey.h"
#include "RegStatus.h"

#include <QList>
#include <QString>
#include <QStringList>

// Writes a key with everything below it as the text of a .reg file.
class RegFileWriter
{
public:
    // Appends the file's text for key, named fullName, to text: the header, then one section
    // per key with its values, subkeys after their parent.
    static RegStatus write(const RegKey& key, const QString& fullName, QString& text);

private:
    static RegStatus writeKey(const QString& fullName, const QList<RegValue>& values,
                              const QStringList& subkeys, QString& text);
};
