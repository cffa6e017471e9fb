/*
 * Makes one subdirectory per variable, named after it, and exports its path, which programs
 * started afterwards inherit.
 */
#include "PrivateXdgDirectories.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

void pointXdgDirectoriesAt(const QTemporaryDir& dir)
{
    for (const char* name :
         {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) {
        const QString path = dir.filePath(QLatin1String(name));
        QDir().mkpath(path);
        // The XDG specification demands owner-only access for the runtime directory.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(name, QFile::encodeName(path));
    }
}
