#pragma once

#include <QString>
#include <QTemporaryDir>

// Points the per-user directories (XDG runtime, config, data, state) at a fresh temporary
// folder for the lifetime of the object, so tests never touch the real user's sockets or
// registry, and PATH at an empty folder of its own, so that nothing a test runs (the program
// start after a failed connect included) can find an installed program by name. Construct it
// before anything that reads those variables.
class TestEnvironment
{
public:
    TestEnvironment();
    ~TestEnvironment();

    QString root() const { return m_dir.path(); }
    QString runtimeDir() const;
    QString configDir() const;
    QString dataDir() const;
    // The folder PATH names; empty unless a test puts a program there.
    QString binDir() const;

    // The full name of a tool of the machine (xwininfo, rigctld, ...), found on the PATH that
    // the test was started with; empty when there is none.
    static QString hostProgram(const QString& name);

private:
    QTemporaryDir m_dir;
    static constexpr int kVariables = 5; // the four XDG folders and PATH
    QByteArray m_saved[kVariables];
    // The environment that was current when this one was made. Environments may end out of
    // order (`m_env = std::make_unique<TestEnvironment>()` makes the new one first): one that
    // ends while a newer one is current hands its saved values on instead of restoring them.
    TestEnvironment* m_previous = nullptr;
};
