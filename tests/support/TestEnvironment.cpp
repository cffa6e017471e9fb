/*
 * Redirects process-wide environment variables to folders in a temporary directory and puts the
 * old values back at the end. The constructor saves and overwrites; the destructor restores.
 * g_current and the m_previous links chain the live environments from newest to oldest, so they
 * can end in any order.
 */
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <algorithm>
#include <iterator>

namespace
{
const char* const kNames[] = {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                              "XDG_STATE_HOME", "PATH"};
const char* const kFolders[] = {"runtime", "config", "data", "state", "bin"};
const QByteArray g_hostPath = qgetenv("PATH"); // as the test was started
TestEnvironment* g_current = nullptr;          // the environment whose folders the variables name
} // namespace

TestEnvironment::TestEnvironment() : m_previous(g_current)
{
    g_current = this;
    for (int i = 0; i < kVariables; ++i) {
        m_saved[i] = qgetenv(kNames[i]);
        const QString path = m_dir.filePath(QString::fromLatin1(kFolders[i]));
        QDir().mkpath(path);
        // Owner-only access is what the XDG rules demand of the runtime folder, and Qt checks it.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(kNames[i], QFile::encodeName(path));
    }
}

TestEnvironment::~TestEnvironment()
{
    // Made A, then B: if A ends first, B's saved values name A's folders, so B takes over A's
    // saved values and A's place in the chain.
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
    for (int i = 0; i < kVariables; ++i) {
        // A null array means the variable was unset, not empty.
        if (m_saved[i].isNull())
            qunsetenv(kNames[i]);
        else
            qputenv(kNames[i], m_saved[i]);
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

QString TestEnvironment::binDir() const
{
    return m_dir.filePath(QStringLiteral("bin"));
}

QString TestEnvironment::hostProgram(const QString& name)
{
    return QStandardPaths::findExecutable(
        name, QString::fromLocal8Bit(g_hostPath).split(QLatin1Char(':'), Qt::SkipEmptyParts));
}
