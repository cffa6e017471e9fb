#include "TestEnvironment.h"

#include <QDir>
#include <QFile>

namespace
{
const char* const kVariables[4] = {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                   "XDG_STATE_HOME"};
const char* const kFolders[4] = {"runtime", "config", "data", "state"};
} // namespace

TestEnvironment::TestEnvironment()
{
    for (int i = 0; i < 4; ++i) {
        m_saved[i] = qgetenv(kVariables[i]);
        const QString path = m_dir.filePath(QString::fromLatin1(kFolders[i]));
        QDir().mkpath(path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(kVariables[i], QFile::encodeName(path));
    }
}

TestEnvironment::~TestEnvironment()
{
    for (int i = 0; i < 4; ++i) {
        if (m_saved[i].isNull())
            qunsetenv(kVariables[i]);
        else
            qputenv(kVariables[i], m_saved[i]);
    }
}

QString TestEnvironment::runtimeDir() const
{
    return m_dir.filePath(QStringLiteral("runtime"));
}
QString TestEnvironment::configDir() const
{
    return m_dir.filePath(QStringLiteral("config"));
}
QString TestEnvironment::dataDir() const
{
    return m_dir.filePath(QStringLiteral("data"));
}
