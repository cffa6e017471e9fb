#include "ProfileFile.h"

#include "UserConfigDirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>

namespace
{
// Where a section's key is, or where a new key would go, in the file's lines.
struct Location {
    qsizetype section = -1; // the section's header line
    qsizetype key = -1;     // the key's line
    qsizetype insert = -1;  // after the section's last non-blank line
};

bool sameName(const QByteArray& stored, QStringView wanted)
{
    return QString::fromUtf8(stored.trimmed()).compare(wanted, Qt::CaseInsensitive) == 0;
}

// The first section of that name counts, as with the Windows functions.
Location locate(const QList<QByteArray>& lines, QStringView section, QStringView key)
{
    Location at;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.startsWith('[')) {
            if (at.section >= 0)
                break;
            const qsizetype end = line.indexOf(']');
            if (sameName(line.mid(1, end < 0 ? -1 : end - 1), section)) {
                at.section = i;
                at.insert = i + 1;
            }
            continue;
        }
        if (at.section < 0 || line.isEmpty())
            continue;
        at.insert = i + 1;
        const qsizetype equals = line.indexOf('=');
        if (at.key < 0 && !line.startsWith(';') && equals >= 0 && sameName(line.left(equals), key))
            at.key = i;
    }
    return at;
}

QString valueOf(const QByteArray& line)
{
    QByteArray value = line.mid(line.indexOf('=') + 1).trimmed();
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return QString::fromUtf8(value);
}

// Names and values that would break the line structure cannot be written.
bool writable(QStringView section, QStringView key, QStringView value)
{
    const auto breaksLine = [](QStringView text) {
        return text.contains(u'\n') || text.contains(u'\r');
    };
    return !breaksLine(section) && !breaksLine(key) && !breaksLine(value) &&
           !section.contains(u']') && !key.contains(u'=') && !key.trimmed().startsWith(u'[') &&
           !key.trimmed().startsWith(u';');
}
} // namespace

ProfileFile::ProfileFile(const QString& fileName)
    : m_path(fileName.contains(u'/') ? fileName : windowsDirectory() + u'/' + fileName)
{
}

QString ProfileFile::windowsDirectory()
{
    return userConfigDirectory() + QStringLiteral("/windows");
}

QString ProfileFile::readString(QStringView section, QStringView key,
                                const QString& defaultValue) const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return defaultValue;
    const QList<QByteArray> lines = file.readAll().split('\n');
    const Location at = locate(lines, section, key);
    return at.key < 0 ? defaultValue : valueOf(lines[at.key]);
}

bool ProfileFile::writeString(QStringView section, QStringView key, QStringView value)
{
    if (!writable(section, key, value))
        return false;
    QByteArray content;
    if (QFile file(m_path); file.exists()) {
        // A file that may not be changed is refused, though a rename could replace it.
        if (!QFileInfo(m_path).isWritable() || !file.open(QIODevice::ReadOnly))
            return false;
        content = file.readAll();
    } else if (QFileInfo(m_path).absolutePath() == windowsDirectory()) {
        QDir().mkpath(windowsDirectory());
    }
    const QByteArray lineEnd = content.contains("\r\n") ? "\r" : "";
    QList<QByteArray> lines = content.split('\n');
    if (!lines.last().isEmpty())
        lines.append(QByteArray()); // the last line gets its missing line break
    const Location at = locate(lines, section, key);
    const QByteArray keyLine = key.trimmed().toUtf8() + '=' + value.toUtf8() + lineEnd;
    if (at.key >= 0)
        lines[at.key] = keyLine;
    else if (at.section >= 0)
        lines.insert(at.insert, keyLine);
    else
        lines.insert(lines.size() - 1, '[' + section.toUtf8() + ']' + lineEnd + '\n' + keyLine);
    QSaveFile file(m_path);
    return file.open(QIODevice::WriteOnly) && file.write(lines.join('\n')) >= 0 && file.commit();
}
