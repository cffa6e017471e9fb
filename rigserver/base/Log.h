#pragma once

#include <QString>
#include <QtGlobal>

// The rig server's log: one line per message, "civ-commander: <level>: <text>", on stderr, or
// in the log file when stderr leads nowhere. Texts are written as they are, never used as a
// format. Repeats are rate-limited: of lines that differ only in numbers and quoted text, the
// first kBurst of a window (kRepeatWindowMs unless set) are written, the rest counted and summed
// up in one line when the window ends. Safe to call from any thread.
class Log
{
public:
    enum class Level { Quiet, Normal, Verbose };

    static constexpr int kBurst = 5;
    static constexpr int kRepeatWindowMs = 10'000;
    // Size past which the log file is started afresh, the old one kept as "<file>.1".
    static constexpr qint64 kMaxFileBytes = 1024 * 1024;

    // Quiet keeps errors only; Normal adds warnings and notes; Verbose adds details.
    static void setLevel(Level level);
    // The level set last (Normal at start).
    static Level level();
    // The span of the repeat windows from the next window on.
    static void setRepeatWindowMs(int ms);

    // Keeps stderr while it leads somewhere (a terminal, pipe, file or the journal). When it
    // leads nowhere (/dev/null, or closed, as when Vandrel starts the server), the lines go to
    // fileWhenDetached() instead. Returns the file's path when it took over, else "".
    static QString chooseDestination();
    // $XDG_STATE_HOME/vandrel/civ-commander.log, ~/.local/state when XDG_STATE_HOME is unset.
    static QString fileWhenDetached();
    // Appends the lines to the file from now on (mode 0600, folders made as needed); false
    // when it cannot be opened, and the lines stay where they went.
    static bool toFile(const QString& path, qint64 maxBytes = kMaxFileBytes);
    // Writes the summary of every repeat suppressed so far, and starts the windows afresh.
    static void flushRepeats();
    // Qt's messages (those of the DDE library among them) become lines of this log.
    static void takeQtMessages();

    static void error(const QString& text);
    static void warning(const QString& text);
    static void info(const QString& text);
    static void debug(const QString& text);

private:
    static void write(Level least, const char* label, const QString& text);
};
