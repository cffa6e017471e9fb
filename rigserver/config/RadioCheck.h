#pragma once

#include "RadioSettings.h"

#include <QString>
#include <QStringList>

// Reads a radio once to tell the user, in words, whether its settings work: frequency and mode,
// or what went wrong (no such port; permission denied; no answer; hamlib's own error). Behind
// `civ-commander --test`, the control command "test" and the settings window's Test button.
class RadioCheck
{
public:
    struct Result {
        bool ok = false; // the radio answered
        QString text;    // "14.074000 MHz USB", or what went wrong
    };

    // How long a check in a child process may take, start included.
    static constexpr int timeLimitMs = 5000;
    // How long the server waits for its own radio to let go of the port before it checks
    // another radio there (the control command "test"): one attempt of hamlib's to open a radio
    // that does not answer may take that long.
    static constexpr int serverWaitMs = 15000;
    // The longest the control command "test" takes.
    static constexpr int serverLimitMs = serverWaitMs + timeLimitMs;

    // Opens the radio on this thread, reads it and closes it. Blocks as long as hamlib waits
    // for a silent radio, which may be half a minute: use inChildProcess() where that matters.
    static Result here(const RadioSettings& settings);
    // Runs `program --test` for settings and waits at most limitMs; a check that takes longer
    // is ended and reported as a radio that does not answer. Blocks; the child dies with us.
    static Result inChildProcess(const QString& program, const RadioSettings& settings,
                                 int limitMs = timeLimitMs);
    // The arguments of `civ-commander --test` for exactly these settings (no config file).
    static QStringList testArguments(const RadioSettings& settings);
    // What the check says about a radio that does not answer.
    static QString noAnswerText();
};
