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
    // Writes the radio and rigctl keys in which radio and rigctl differ from what was read last
    // into the file as it is now, so that what another program (or another window) wrote
    // meanwhile stays: the first line of each such key takes the new value, its other lines and
    // those of keys now at their default go, new keys are added at the end; comments and other
    // settings stay, and a line the server refuses becomes a comment, so the server can start
    // from the file. Written aside, then renamed over the file. Gives what the file holds now.
    // Throws CommanderError when the file cannot be read or written; it is left as it was then.
    CommanderOptions write(const RadioSettings& radio, const RigctlSettings& rigctl);

private:
    // The file's lines now; none when it is missing.
    QStringList currentLines() const;

    QString m_path;
    CommanderOptions m_read; // what the file held when it was read or written last
};
