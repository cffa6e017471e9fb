#include "Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Lines of one kind in the current window.
struct Repeat {
    qint64 windowStart = 0;
    qint64 windowEnd = 0;
    int written = 0;
    qint64 suppressed = 0;
    const char* label = "";
    QString last;
};

std::atomic<Log::Level> g_level{Log::Level::Normal};
std::mutex g_mutex; // guards everything below
int g_fd = STDERR_FILENO;
QString g_path; // the log file, empty while writing to stderr
qint64 g_maxBytes = Log::kMaxFileBytes;
QHash<QString, Repeat> g_repeats;
constexpr qint64 kNever = std::numeric_limits<qint64>::max();
qint64 g_flushAt = kNever; // when the summary timer armed last fires
qint64 g_windowMs = Log::kRepeatWindowMs;

qint64 now()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

// Lines that differ only in numbers and in what follows a double quote (a client's text)
// are of one kind.
QString kindOf(const char* label, const QString& text)
{
    static const QRegularExpression variable(QStringLiteral(R"(\d+|".*)"));
    return QLatin1String(label) + QLatin1Char(':') + QString(text).replace(variable, QString());
}

int openAppending(const QString& path)
{
    return ::open(QFile::encodeName(path).constData(),
                  O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
}

// Starts the file afresh once it has grown past the limit; the old one stays as "<file>.1".
void rotateIfFull()
{
    struct stat info {
    };
    if (g_path.isEmpty() || ::fstat(g_fd, &info) != 0 || info.st_size <= g_maxBytes)
        return;
    const QString old = g_path + QStringLiteral(".1");
    QFile::remove(old);
    QFile::rename(g_path, old);
    const int fd = openAppending(g_path);
    if (fd < 0)
        return;
    ::close(g_fd);
    g_fd = fd;
}

void emitLine(const char* label, const QString& text)
{
    const QByteArray bytes =
        (QStringLiteral("civ-commander: ") + QLatin1String(label) + QStringLiteral(": ") + text)
            .toUtf8() +
        '\n';
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t wrote = ::write(g_fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return;
        done += wrote;
    }
    rotateIfFull();
}

// The summary of a window ended at the time at, or at its end when that came first: what was
// suppressed was counted within the window, however late the summary comes.
void emitSummary(const Repeat& repeat, qint64 at)
{
    const qint64 spanMs = std::min(at, repeat.windowEnd) - repeat.windowStart;
    emitLine(repeat.label,
             QStringLiteral("suppressed %1 more lines like this in %2 s, the last: %3")
                 .arg(repeat.suppressed)
                 .arg(std::max<qint64>(1, (spanMs + 999) / 1000))
                 .arg(repeat.last));
}

// Ends the windows that have run out, with the summary of what they suppressed.
void endWindows(qint64 at)
{
    for (auto it = g_repeats.begin(); it != g_repeats.end();) {
        if (at < it->windowEnd) {
            ++it;
            continue;
        }
        if (it->suppressed > 0)
            emitSummary(*it, at);
        it = g_repeats.erase(it);
    }
}

// When the first window with suppressed lines ends; never when there is none.
qint64 firstSummaryDue()
{
    qint64 first = kNever;
    for (const Repeat& repeat : std::as_const(g_repeats)) {
        if (repeat.suppressed > 0)
            first = std::min(first, repeat.windowEnd);
    }
    return first;
}

// The summary must come also when nothing else is logged: a timer on the main thread ends the
// window. One is armed for the first window to end, unless one fires by then already; one
// that fires for nothing is harmless.
void armFlush()
{
    QCoreApplication* app = QCoreApplication::instance();
    const qint64 due = firstSummaryDue();
    if (!app || due >= g_flushAt)
        return;
    g_flushAt = due;
    QMetaObject::invokeMethod(
        app,
        [delayMs = std::max<qint64>(0, due - now())] {
            QTimer::singleShot(delayMs, [] {
                const std::lock_guard lock(g_mutex);
                g_flushAt = kNever;
                endWindows(now());
                armFlush();
            });
        },
        Qt::QueuedConnection);
}

bool leadsNowhere(int fd)
{
    struct stat info {
    };
    struct stat null {
    };
    if (::fstat(fd, &info) != 0)
        return true;
    return S_ISCHR(info.st_mode) && ::stat("/dev/null", &null) == 0 && info.st_rdev == null.st_rdev;
}
} // namespace

void Log::setLevel(Level level)
{
    g_level = level;
}

Log::Level Log::level()
{
    return g_level;
}

void Log::setRepeatWindowMs(int ms)
{
    const std::lock_guard lock(g_mutex);
    g_windowMs = ms;
}

QString Log::chooseDestination()
{
    if (!leadsNowhere(STDERR_FILENO))
        return QString();
    // A closed stderr is given /dev/null, so that no file opened later becomes descriptor 2.
    if (::fcntl(STDERR_FILENO, F_GETFD) < 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0 && null != STDERR_FILENO) {
            ::dup2(null, STDERR_FILENO);
            ::close(null);
        }
    }
    const QString path = fileWhenDetached();
    return toFile(path) ? path : QString();
}

QString Log::fileWhenDetached()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (!state.startsWith(QLatin1Char('/')))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/vandrel/civ-commander.log");
}

bool Log::toFile(const QString& path, qint64 maxBytes)
{
    QDir().mkpath(QFileInfo(path).path());
    const int fd = openAppending(path);
    if (fd < 0)
        return false;
    const std::lock_guard lock(g_mutex);
    if (g_fd != STDERR_FILENO)
        ::close(g_fd);
    g_fd = fd;
    g_path = path;
    g_maxBytes = maxBytes;
    return true;
}

void Log::flushRepeats()
{
    const std::lock_guard lock(g_mutex);
    const qint64 at = now();
    for (const Repeat& repeat : std::as_const(g_repeats)) {
        if (repeat.suppressed > 0)
            emitSummary(repeat, at);
    }
    g_repeats.clear();
}

void Log::takeQtMessages()
{
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        switch (type) {
        case QtDebugMsg:
            debug(text);
            return;
        case QtInfoMsg:
            info(text);
            return;
        case QtWarningMsg:
            warning(text);
            return;
        case QtCriticalMsg:
        case QtFatalMsg:
            error(text);
            return;
        }
    });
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
    if (g_level.load() < least)
        return;
    const std::lock_guard lock(g_mutex);
    const qint64 at = now();
    endWindows(at);
    Repeat& repeat = g_repeats[kindOf(label, text)];
    if (repeat.written == 0 && repeat.suppressed == 0) {
        repeat.windowStart = at;
        repeat.windowEnd = at + g_windowMs;
        repeat.label = label;
    }
    if (repeat.written < kBurst) {
        ++repeat.written;
        emitLine(label, text);
        return;
    }
    ++repeat.suppressed;
    repeat.last = text;
    armFlush();
}
