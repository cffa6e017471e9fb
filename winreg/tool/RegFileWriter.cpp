/*
 * Builds the .reg text in memory by letting RegKeyTree walk the key and adding one section per
 * visit. A failure ends the walk but leaves the text added so far, so the caller must discard it.
 */
#include "RegFileWriter.h"

#include "RegFileFormat.h"
#include "RegKeyTree.h"

#include <algorithm>

RegStatus RegFileWriter::write(const RegKey& key, const QString& fullName, QString& text)
{
    text += RegFileFormat::header + u'\n';
    return RegKeyTree::walk(
        key, fullName, true,
        [&](const QString& name, const QList<RegValue>& values, const QStringList& subkeys) {
            return writeKey(name, values, subkeys, text);
        });
}

RegStatus RegFileWriter::writeKey(const QString& fullName, const QList<RegValue>& values,
                                  const QStringList& subkeys, QString& text)
{
    // A line break inside a name would end its line early and change the file's meaning.
    const auto breaksLine = [](const QString& name) {
        return name.contains(u'\n') || name.contains(u'\r');
    };
    // Only names need this check, since valueLine writes data with line breaks as hex. Subkey
    // names are checked at their parent, before they appear in a section line.
    if (std::any_of(values.begin(), values.end(),
                    [&](const RegValue& value) { return breaksLine(value.name); }) ||
        std::any_of(subkeys.begin(), subkeys.end(), breaksLine))
        return RegStatus::InvalidParameter;
    text += QStringLiteral("\n[") + fullName + QStringLiteral("]\n");
    for (const RegValue& value : values)
        text += RegFileFormat::valueLine(value) + u'\n';
    return RegStatus::Success;
}
