/*
 * Drops messages above a process-wide level and writes the others to stderr, each public message
 * method pairing a label with the lowest level that shows it.
 */
#include "Log.h"

#include <atomic>
#include <cstdio>

namespace
{
std::atomic<Log::Level> g_level{Log::Level::Normal};
} // namespace

void Log::setLevel(Level level)
{
    g_level = level;
}

Log::Level Log::level()
{
    return g_level;
}

void Log::error(const QString& text)
{
    write(Level::Quiet, "error", text);
}
void Log::warning(const QString& text)
{
    write(Level::Normal, "warning", text);
}
void Log::info(const QString& text)
{
    write(Level::Normal, "note", text);
}
void Log::debug(const QString& text)
{
    write(Level::Verbose, "debug", text);
}

void Log::write(Level least, const char* label, const QString& text)
{
    // Levels compare in declaration order: at Normal a debug message (Verbose) is dropped, while
    // an error (Quiet) passes at each level.
    if (g_level.load() < least)
        return;
    const QString line =
        QStringLiteral("civ-commander: ") + QLatin1String(label) + QStringLiteral(": ") + text;
    // The line break joins the text first, so one fwrite call carries the whole line.
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
    std::fflush(stderr);
}
