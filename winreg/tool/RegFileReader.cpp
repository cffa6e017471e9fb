/*
 * Turns .reg text into a list of operations without touching the registry. parse checks the
 * header, joins continued lines and hands each logical line to parseLine, which passes it on as a
 * section or a value. A section sets m_keyPath and m_inKey, which the value lines after it depend
 * on. The first error stops the parse and leaves the earlier operations in the list, so use them
 * only after parse returned true.
 */
#include "RegFileReader.h"

#include "RegFileFormat.h"
#include "RegKeyName.h"

#include <QStringList>

bool RegFileReader::parse(const QString& text)
{
    m_operations.clear();
    m_inKey = false;
    QStringList lines = text.split(u'\n');
    qsizetype number = 0;
    while (number < lines.size() && lines[number].trimmed().isEmpty())
        ++number;
    if (number == lines.size() || lines[number].trimmed() != RegFileFormat::header) {
        m_error = QStringLiteral("The file does not begin with \"%1\".").arg(RegFileFormat::header);
        return false;
    }
    while (++number < lines.size()) {
        // Joining moves number ahead, so the line where the entry began is kept for the error
        // message; + 1 makes it count from 1.
        const qsizetype first = number;
        QString line = lines[number].trimmed();
        // A hex list goes on in the next line after a trailing backslash.
        while (line.endsWith(u'\\') && number + 1 < lines.size())
            line = line.chopped(1) + lines[++number].trimmed();
        if (!parseLine(line)) {
            m_error = QStringLiteral("Line %1: %2").arg(first + 1).arg(m_error);
            return false;
        }
    }
    return true;
}

bool RegFileReader::parseLine(const QString& line)
{
    if (line.isEmpty() || line.startsWith(u';'))
        return true;
    if (line.startsWith(u'[') && line.endsWith(u']'))
        return parseSection(QStringView(line).sliced(1, line.size() - 2));
    if (!m_inKey) {
        m_error = QStringLiteral("a value outside a key.");
        return false;
    }
    return parseValue(line);
}

bool RegFileReader::parseSection(QStringView name)
{
    const bool remove = name.startsWith(u'-');
    if (remove)
        name = name.mid(1);
    const std::optional<QString> path = RegKeyName::storePath(name);
    // storePath also accepts a path without a hive, which a section may not have, hence the
    // additional namesHive test.
    if (!RegKeyName::namesHive(name) || !path) {
        m_error = QStringLiteral("only keys of HKEY_CURRENT_USER can be imported.");
        return false;
    }
    using Kind = RegFileOperation::Kind;
    m_operations.append({remove ? Kind::DeleteKey : Kind::CreateKey, *path, {}});
    m_keyPath = *path;
    // A deleted key takes no values: a value line after "[-...]" is an error until another key is
    // created.
    m_inKey = !remove;
    return true;
}

bool RegFileReader::parseValue(QStringView line)
{
    QString name;
    qsizetype used = 1;
    if (!line.startsWith(u'@')) {
        const auto quoted = RegFileFormat::unquote(line);
        if (!quoted) {
            m_error = QStringLiteral("a value name must be @ or in double quotes.");
            return false;
        }
        std::tie(name, used) = *quoted;
    }
    const QStringView rest = line.mid(used).trimmed();
    if (!rest.startsWith(u'=')) {
        m_error = QStringLiteral("\"=\" is missing after the value name.");
        return false;
    }
    using Kind = RegFileOperation::Kind;
    // An unquoted - deletes the value. It has to be caught before parseData, which would call it
    // malformed; "-" in quotes is ordinary text.
    if (rest.mid(1).trimmed() == u"-") {
        m_operations.append({Kind::DeleteValue, m_keyPath, {name, RegType::None, {}}});
        return true;
    }
    const std::optional<RegValue> value = RegFileFormat::parseData(name, rest.mid(1));
    if (!value) {
        m_error = QStringLiteral("the data of \"%1\" is malformed.").arg(name);
        return false;
    }
    m_operations.append({Kind::SetValue, m_keyPath, *value});
    return true;
}
