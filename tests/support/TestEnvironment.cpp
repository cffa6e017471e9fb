#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <iterator>

namespace
{
const char* const kVariables[4] = {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                   "XDG_STATE_HOME"};
const char* const kFolders[4] = {"runtime", "config", "data", "state"};
TestEnvironment* g_current = nullptr; // the environment whose folders the variables name
} // namespace

TestEnvironment::TestEnvironment() : m_previous(g_current)
{
    g_current = this;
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
    if (g_current != this) {
        TestEnvironment* newer = g_current;
        while (newer && newer->m_previous != this)
            newer = newer->m_previous;
        if (newer) {
            std::copy(std::begin(m_saved), std::end(m_saved), std::begin(newer->m_saved));
            newer->m_previous = m_previous;
        }
        return;
    }
    g_current = m_previous;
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
