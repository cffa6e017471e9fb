#pragma once

#include <QString>

// The program's per-user configuration folder: $XDG_CONFIG_HOME/vandrel, with ~/.config in
// place of an unset or relative XDG_CONFIG_HOME. Read afresh on every call.
QString userConfigDirectory();
