#include "ProgramStarter.h"

#include "DdeWait.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <cerrno>
#include <csignal>

namespace
{
// How often a waiting start looks again whether the program is ready.
constexpr int kPollMs = 20;

// A program that has ended stays a zombie until whoever adopted it reaps it: that counts as
// ended too.
bool isRunning(qint64 pid)
{
    if (::kill(pid_t(pid), 0) != 0 && errno != EPERM)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype end = line.lastIndexOf(')'); // the name in parentheses may hold anything
    return end < 0 || line.mid(end + 2, 1) != "Z";
}
} // namespace

QStringList ProgramStarter::words(const QString& commandLine)
{
    return commandLine.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

int ProgramStarter::start(const QString& commandLine, const ReadyCheck& ready, int timeoutMs)
{
    QStringList arguments = words(commandLine);
    if (arguments.isEmpty())
        return kFileNotFound;
    const QString program = QStandardPaths::findExecutable(arguments.takeFirst());
    if (program.isEmpty())
        return kFileNotFound;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    // Whatever the program says must not land in the terminal of the program that started it.
    process.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!process.startDetached(&pid))
        return kCannotStart;
    if (ready)
        waitUntilReady(pid, ready, timeoutMs);
    return kStarted;
}

void ProgramStarter::waitUntilReady(qint64 pid, const ReadyCheck& ready, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (ready() || !isRunning(pid) || deadline.hasExpired())
            loop.quit();
    });
    if (ready())
        return;
    poll.start(kPollMs);
    const DdeWait waiting;
    loop.exec();
}
