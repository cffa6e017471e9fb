#pragma once

#include <QString>

// The program's per-user configuration folder: $XDG_CONFIG_HOME/vandrel, with ~/.config in
// place of an unset or relative XDG_CONFIG_HOME. Read afresh on every call.
QString userConfigDirectory();

// Makes folder, if missing, open to its owner only. Folders that exist, parents such as
// ~/.config among them, are left as they are. False when it could not be made.
bool makePrivateFolder(const QString& folder);
