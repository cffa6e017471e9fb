#pragma once

#include <QString>
#include <QStringList>

// Starts a program from a command line the way the rig-control link expects of a program
// start: no shell, the program searched on PATH, started detached.
class ProgramStarter
{
public:
    // Returned when the program was started; anything up to 31 means it was not.
    static constexpr int kStarted = 33;
    static constexpr int kFileNotFound = 2;
    static constexpr int kCannotStart = 11;

    // The command line split into words at blanks; empty words are dropped.
    static QStringList words(const QString& commandLine);
    // Runs the first word, searched on PATH, with the other words as its arguments, detached,
    // with standard input and output on /dev/null. kStarted when started, kFileNotFound when
    // the program is not found, kCannotStart when it could not be started.
    static int start(const QString& commandLine);
};
