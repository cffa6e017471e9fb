#pragma once

#include "Log.h"
#include "RadioSettings.h"
#include "RigctlSettings.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

// The settings of civ-commander: from the config file first, then the command line. The same
// keys serve both ("radio", "model", "device", "speed", "civ-address", "dtr", "rts",
// "handshake", "poll-ms", "seed", "rigctl", "rigctl-address", "rigctl-port", "log"); the file
// holds "key = value" lines, '#' or ';' begins a comment line.
struct CommanderOptions {
    using Setting = std::pair<QString, QString>; // key and value

    RadioSettings radio;
    RigctlSettings rigctl; // hamlib's network protocol for other programs
    Log::Level logLevel = Log::Level::Normal;
    bool helpRequested = false;
    bool testRequested = false;  // --test: read the radio once instead of serving
    QStringList commandLineKeys; // the settings the command line gave, over the file's

    // $XDG_CONFIG_HOME/vandrel/civ-commander.conf, with ~/.config when the variable is unset.
    static QString defaultConfigPath();
    // The usage text for --help.
    static QString helpText();
    // Reads the config file (--config or the default, which may be missing) and the command
    // line (arguments[0] is the program). Throws CommanderError naming a bad option or value.
    static CommanderOptions parse(const QStringList& arguments);
    // The keys of the radio settings.
    static QStringList radioKeys();
    // The radio settings as keys and values, the way the config file holds them; a key at its
    // default value is left out, except "radio".
    static QList<Setting> radioSettings(const RadioSettings& radio);
    // The keys of hamlib's network protocol for other programs.
    static QStringList rigctlKeys();
    // Those settings as keys and values, the way the config file holds them; a key at its
    // default value is left out.
    static QList<Setting> rigctlSettings(const RigctlSettings& rigctl);

    // The key and value of one config file line, nullopt for a blank or comment line; throws
    // CommanderError when the line is neither.
    static std::optional<Setting> parseLine(const QString& line);

    // Applies one setting; throws CommanderError on an unknown key or a bad value.
    void set(const QString& key, const QString& value);
    // Applies every line of a config file; throws naming the file and line of every bad one.
    void readConfig(const QString& path);
    // Applies each of the lines of a config file that it can; gives a problem for each other
    // line, "<prefix><line number>: <what is wrong>", up to mostProblemsNamed, then one that
    // counts the rest: a file of garbage would give a message of megabytes.
    QStringList applyLines(const QStringList& lines, const QString& prefix);
    static constexpr qsizetype mostProblemsNamed = 10;

    // The longest config file read.
    static constexpr qint64 longestConfigBytes = 1024 * 1024;
    // The lines of a config file, which is read only when it is a regular file of at most
    // longestConfigBytes; it is opened without blocking, so a FIFO in its place cannot hold the
    // reader. Throws CommanderError saying why it cannot be read.
    static QStringList configLines(const QString& path);
};
