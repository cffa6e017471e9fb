#include "RegFileWriter.h"

#include "RegFileFormat.h"

#include <algorithm>

RegStatus RegFileWriter::write(const RegKey& key, const QString& fullName, QString& text)
{
    text += RegFileFormat::header + u'\n';
    return writeKey(key, fullName, text);
}

RegStatus RegFileWriter::writeKey(const RegKey& key, const QString& fullName, QString& text)
{
    QList<RegValue> values;
    QStringList subkeys;
    RegStatus status = key.values(values);
    if (status == RegStatus::Success)
        status = key.subkeyNames(subkeys);
    if (status != RegStatus::Success)
        return status;
    // A line break inside a name would end its line early and change the file's meaning.
    const auto breaksLine = [](const QString& name) {
        return name.contains(u'\n') || name.contains(u'\r');
    };
    if (std::any_of(values.begin(), values.end(),
                    [&](const RegValue& value) { return breaksLine(value.name); }) ||
        std::any_of(subkeys.begin(), subkeys.end(), breaksLine))
        return RegStatus::InvalidParameter;
    text += QStringLiteral("\n[") + fullName + QStringLiteral("]\n");
    for (const RegValue& value : values)
        text += RegFileFormat::valueLine(value) + u'\n';
    for (const QString& name : subkeys) {
        RegKey subkey;
        status = key.openSubkey(name, RegAccess::Read, subkey);
        if (status == RegStatus::Success)
            status = writeKey(subkey, fullName + u'\\' + name, text);
        if (status != RegStatus::Success)
            return status;
    }
    return RegStatus::Success;
}
