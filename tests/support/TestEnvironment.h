#pragma once

#include <QString>
#include <QTemporaryDir>

// Points the per-user directories (XDG runtime, config, data, state) at a fresh temporary
// folder for the lifetime of the object, so tests never touch the real user's sockets or
// registry. Construct it before anything that reads those variables.
class TestEnvironment
{
public:
    TestEnvironment();
    ~TestEnvironment();

    QString root() const { return m_dir.path(); }
    QString runtimeDir() const;
    QString configDir() const;
    QString dataDir() const;

private:
    QTemporaryDir m_dir;
    QByteArray m_saved[4];
    // The environment that was current when this one was made. Environments may end out of
    // order (`m_env = std::make_unique<TestEnvironment>()` makes the new one first): one that
    // ends while a newer one is current hands its saved values on instead of restoring them.
    TestEnvironment* m_previous = nullptr;
};
