#pragma once

#include "Log.h"
#include "RadioSettings.h"

#include <QString>
#include <QStringList>

// The settings of civ-commander: from the config file first, then the command line. The same
// keys serve both ("radio", "model", "device", "speed", "poll-ms", "seed", "log"); the file
// holds "key = value" lines, '#' or ';' begins a comment line.
struct CommanderOptions {
    RadioSettings radio;
    Log::Level logLevel = Log::Level::Normal;
    bool helpRequested = false;

    // $XDG_CONFIG_HOME/vandrel/civ-commander.conf, with ~/.config when the variable is unset.
    static QString defaultConfigPath();
    // The usage text for --help.
    static QString helpText();
    // Reads the config file (--config or the default, which may be missing) and the command
    // line (arguments[0] is the program). Throws CommanderError naming a bad option or value.
    static CommanderOptions parse(const QStringList& arguments);

    // Applies one setting; throws CommanderError on an unknown key or a bad value.
    void set(const QString& key, const QString& value);
    // Applies every line of a config file; throws naming the file and line.
    void readConfig(const QString& path);
};
