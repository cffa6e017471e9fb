/*
 * Works out the per-user folder from the environment and creates folders with owner-only access.
 */
#include "UserConfigDirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString userConfigDirectory()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/vandrel");
}

bool makePrivateFolder(const QString& folder)
{
    if (QFileInfo::exists(folder))
        return true;
    // Only the last folder is restricted; parents that mkpath makes get default permissions.
    return QDir().mkpath(folder) &&
           QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
