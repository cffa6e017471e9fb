#pragma once

#include "CommanderOptions.h"

#include <QString>
#include <QStringList>

// The server's config file as the settings window edits it: read the way the server reads it,
// written back atomically with the user's comments and other settings kept.
class ConfigFile
{
public:
    explicit ConfigFile(QString path);

    const QString& path() const { return m_path; }

    // Reads the file; a missing file holds nothing. Gives the settings as the server takes
    // them; a line the server refuses is left out and described in problems ("line 3: ...").
    // Throws CommanderError when the file cannot be read.
    CommanderOptions read(QStringList* problems);
    // Writes radio and rigctl into the lines read last: the first line of each of their keys
    // takes the new value, its other lines and those of keys now at their default go, new keys
    // are added at the end; comments and other settings stay, and a line the server refuses
    // becomes a comment, so the server can start from the file. Written aside, then renamed
    // over the file; throws CommanderError when that fails.
    void write(const RadioSettings& radio, const RigctlSettings& rigctl);

private:
    QString m_path;
    QStringList m_lines;
};
