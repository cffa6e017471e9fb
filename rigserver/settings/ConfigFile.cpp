#include "ConfigFile.h"

#include "CommanderError.h"
#include "UserConfigDirectory.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

namespace
{
QString settingLine(const CommanderOptions::Setting& setting)
{
    return setting.first + QStringLiteral(" = ") + setting.second;
}

// The line's setting when the server takes it; nullopt for comments, blank lines and lines
// the server refuses (refused then tells which).
std::optional<CommanderOptions::Setting> acceptedSetting(const QString& line, bool* refused)
{
    *refused = false;
    try {
        const std::optional<CommanderOptions::Setting> setting = CommanderOptions::parseLine(line);
        if (setting)
            CommanderOptions().set(setting->first, setting->second);
        return setting;
    } catch (const CommanderError&) {
        *refused = true;
        return std::nullopt;
    }
}

std::optional<QString> valueOf(const QList<CommanderOptions::Setting>& settings, const QString& key)
{
    for (const auto& [name, value] : settings) {
        if (name == key)
            return value;
    }
    return std::nullopt;
}
} // namespace

ConfigFile::ConfigFile(QString path) : m_path(std::move(path)) {}

CommanderOptions ConfigFile::read(QStringList* problems)
{
    // A file that cannot be read counts as holding the defaults.
    m_read = CommanderOptions{};
    CommanderOptions options;
    problems->append(options.applyLines(currentLines(), QStringLiteral("line ")));
    m_read = options;
    return options;
}

QStringList ConfigFile::currentLines() const
{
    return QFileInfo::exists(m_path) ? CommanderOptions::configLines(m_path) : QStringList();
}

CommanderOptions ConfigFile::write(const RadioSettings& radio, const RigctlSettings& rigctl)
{
    const QList<CommanderOptions::Setting> mine =
        CommanderOptions::radioSettings(radio) + CommanderOptions::rigctlSettings(rigctl);
    const QList<CommanderOptions::Setting> before = CommanderOptions::radioSettings(m_read.radio) +
                                                    CommanderOptions::rigctlSettings(m_read.rigctl);
    // Only the keys this save changes (set anew, or back to their default and left out) are
    // written: the others keep what the file holds now.
    QStringList changedKeys;
    for (const QString& key : CommanderOptions::radioKeys() + CommanderOptions::rigctlKeys()) {
        if (valueOf(mine, key) != valueOf(before, key))
            changedKeys.append(key);
    }
    QList<CommanderOptions::Setting> wanted;
    for (const CommanderOptions::Setting& setting : mine) {
        if (changedKeys.contains(setting.first))
            wanted.append(setting);
    }
    QStringList lines;
    for (const QString& line : currentLines()) {
        bool refused = false;
        const std::optional<CommanderOptions::Setting> setting = acceptedSetting(line, &refused);
        if (refused && !line.trimmed().isEmpty()) {
            lines.append(QStringLiteral("# not understood: ") + line.trimmed());
        } else if (!setting || !changedKeys.contains(setting->first)) {
            lines.append(line);
        } else {
            // The key's first line takes the new value; its other lines go.
            const auto found = std::find_if(wanted.begin(), wanted.end(), [&](const auto& want) {
                return want.first == setting->first;
            });
            if (found == wanted.end())
                continue;
            lines.append(settingLine(*found));
            wanted.erase(found);
        }
    }
    for (const CommanderOptions::Setting& setting : std::as_const(wanted))
        lines.append(settingLine(setting));

    // The folder is shared with the registry and made private as the registry makes it.
    makePrivateFolder(QFileInfo(m_path).absolutePath());
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        throw CommanderError(QStringLiteral("cannot write %1: %2").arg(m_path, file.errorString()));
    file.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n');
    if (!file.commit())
        throw CommanderError(QStringLiteral("cannot write %1: %2").arg(m_path, file.errorString()));
    CommanderOptions written;
    written.applyLines(lines, QString());
    m_read = written;
    return m_read;
}
