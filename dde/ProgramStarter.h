#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// Starts a program from a command line the way the rig-control link expects of a program
// start: no shell, the program searched on PATH, started detached, and not returning before
// the started program is ready (or a few seconds have passed).
class ProgramStarter
{
public:
    // Returned when the program was started; anything up to 31 means it was not.
    static constexpr int kStarted = 33;
    static constexpr int kFileNotFound = 2;
    static constexpr int kCannotStart = 11;
    // Longest wait for a started program to become ready.
    static constexpr int kReadyTimeoutMs = 5000;

    using ReadyCheck = std::function<bool()>;

    // The command line split into words at blanks; empty words are dropped.
    static QStringList words(const QString& commandLine);
    // Runs the first word, searched on PATH, with the other words as its arguments, detached,
    // with standard input, output and error on /dev/null. Once started, waits until ready()
    // says so, the program has ended, or timeoutMs have passed; other events run meanwhile.
    // kStarted when started, kFileNotFound when the program is not found, kCannotStart when it
    // could not be started.
    static int start(const QString& commandLine, const ReadyCheck& ready = {},
                     int timeoutMs = kReadyTimeoutMs);

private:
    static void waitUntilReady(qint64 pid, const ReadyCheck& ready, int timeoutMs);
};
