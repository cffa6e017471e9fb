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
} // namespace

ConfigFile::ConfigFile(QString path) : m_path(std::move(path)) {}

CommanderOptions ConfigFile::read(QStringList* problems)
{
    m_lines.clear();
    CommanderOptions options;
    if (!QFileInfo::exists(m_path))
        return options;
    m_lines = CommanderOptions::configLines(m_path);
    problems->append(options.applyLines(m_lines, QStringLiteral("line ")));
    return options;
}

void ConfigFile::write(const RadioSettings& radio, const RigctlSettings& rigctl)
{
    const QStringList ownKeys = CommanderOptions::radioKeys() + CommanderOptions::rigctlKeys();
    QList<CommanderOptions::Setting> wanted =
        CommanderOptions::radioSettings(radio) + CommanderOptions::rigctlSettings(rigctl);
    QStringList lines;
    for (const QString& line : std::as_const(m_lines)) {
        bool refused = false;
        const std::optional<CommanderOptions::Setting> setting = acceptedSetting(line, &refused);
        if (refused && !line.trimmed().isEmpty()) {
            lines.append(QStringLiteral("# not understood: ") + line.trimmed());
        } else if (!setting || !ownKeys.contains(setting->first)) {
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
    m_lines = lines;
}
