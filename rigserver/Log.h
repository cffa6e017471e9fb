#pragma once

#include <QString>

// The rig server's log: one line per message on stderr, "civ-commander: <level>: <text>".
// Texts are written as they are, never used as a format. Safe to call from any thread.
class Log
{
public:
    enum class Level { Quiet, Normal, Verbose };

    // Quiet keeps errors only; Normal adds warnings and notes; Verbose adds details.
    static void setLevel(Level level);
    // The level set last (Normal at start).
    static Level level();

    static void error(const QString& text);
    static void warning(const QString& text);
    static void info(const QString& text);
    static void debug(const QString& text);

private:
    static void write(Level least, const char* label, const QString& text);
};
