// bench_idle: what Vandrel costs while it idles, beside a bare Qt window measured the same way
// in the same run. Both run under their own Xvfb, with civ-commander serving its simulated
// radio and the S-meter held still, so that nothing but Vandrel's own timers is at work.
//  - start to first map of the window: five runs of each program, medians;
//  - over 30 s of idling, from /proc: CPU time, wake-ups (voluntary context switches of all
//    threads) and resident memory; then, over as long again, system calls counted by strace.
// Usage: bench_idle [idle seconds (default 30)] [start runs (default 5)]
#include "ControlClient.h"
#include "MapWatch.h"
#include "PrivateXdgDirectories.h"
#include "ProcFigures.h"
#include "WaitFor.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <vector>

namespace
{
struct Program {
    const char* name;
    QString path;
};

// Starts Xvfb on a free display; the display name, empty when it did not start.
QByteArray startXvfb(QProcess& xvfb)
{
    xvfb.start(QStringLiteral("Xvfb"),
               {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                QStringLiteral("tcp")});
    if (!waitFor([&] { return xvfb.canReadLine() || xvfb.state() == QProcess::NotRunning; },
                 10000) ||
        !xvfb.canReadLine())
        return {};
    return ':' + xvfb.readLine().trimmed();
}

void stop(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(process.processId()), SIGTERM);
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
    }
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Milliseconds from the start of program to the map of its first window.
double timeToFirstMap(const Program& program, MapWatch& watch)
{
    watch.drain();
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    process.start(program.path, {});
    const bool mapped = watch.waitForMap(20000);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    stop(process);
    return mapped ? ms : -1;
}

// Starts counting the system calls of pid with strace into output.
QProcess* startSyscallCount(const QString& strace, qint64 pid, const QString& output)
{
    auto* counter = new QProcess;
    counter->start(strace,
                   {QStringLiteral("-f"), QStringLiteral("-c"), QStringLiteral("-q"),
                    QStringLiteral("-o"), output, QStringLiteral("-p"), QString::number(pid)});
    return counter;
}

// The system calls per second that the counter counted over seconds.
double syscallsPerSecond(QProcess* strace, const QString& output, double seconds)
{
    ::kill(pid_t(strace->processId()), SIGINT);
    strace->waitForFinished(10000);
    delete strace;
    QFile file(output);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 5 && fields.last() == "total")
            return fields[3].toDouble() / seconds;
    }
    return 0;
}

QByteArray load()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray("?");
}

void row(const char* what, double vandrel, double bare, const char* target)
{
    std::printf("%-32s %12.3f %12.3f", what, vandrel, bare);
    if (bare > 0)
        std::printf("   x%.2f", vandrel / bare);
    std::printf("   %s\n", target);
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int idleSeconds = argc > 1 ? std::max(1, atoi(argv[1])) : 30;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
        std::fprintf(stderr, "bench_idle: Xvfb is missing\n");
        return 1;
    }
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    std::printf("load average at the start: %s\n", load().constData());
    QTemporaryDir dir;
    pointXdgDirectoriesAt(dir);
    QProcess xvfb;
    const QByteArray display = startXvfb(xvfb);
    if (display.isEmpty()) {
        std::fprintf(stderr, "bench_idle: Xvfb did not start\n");
        return 1;
    }
    qputenv("DISPLAY", display);
    qputenv("QT_QPA_PLATFORM", "xcb");
    // Nothing that Vandrel's first attempt could start from PATH.
    qputenv("PATH", QFile::encodeName(dir.filePath(QStringLiteral("no-programs"))));

    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QStringLiteral(CIV_COMMANDER),
                 {QStringLiteral("--quiet"), QStringLiteral("--seed"), QStringLiteral("1")});
    if (!waitFor([] { return ControlClient::request({QStringLiteral("help")}, 200).ok; }, 10000) ||
        !ControlClient::request({QStringLiteral("smeter"), QStringLiteral("-20")}).ok) {
        std::fprintf(stderr, "bench_idle: civ-commander did not start\n");
        return 1;
    }
    MapWatch watch(display);
    if (!watch.isConnected()) {
        std::fprintf(stderr, "bench_idle: no connection to %s\n", display.constData());
        return 1;
    }
    const Program programs[2] = {{"Vandrel", QStringLiteral(VANDREL)},
                                 {"bare window", QStringLiteral(BARE_WINDOW)}};

    std::vector<double> startMs[2];
    for (int run = 0; run < runs; ++run) {
        for (int p = 0; p < 2; ++p)
            startMs[p].push_back(timeToFirstMap(programs[p], watch));
    }

    QProcess running[2];
    for (int p = 0; p < 2; ++p) {
        watch.drain();
        running[p].start(programs[p].path, {});
        if (!watch.waitForMap(20000)) {
            std::fprintf(stderr, "bench_idle: %s shows no window\n", programs[p].name);
            return 1;
        }
    }
    QThread::sleep(3); // settle: the first ticks, the fonts' caches
    ProcFigures before[2];
    for (int p = 0; p < 2; ++p)
        before[p] = ProcFigures::read(running[p].processId());
    QElapsedTimer wall;
    wall.start();
    QThread::sleep(idleSeconds);
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    ProcFigures after[2];
    for (int p = 0; p < 2; ++p)
        after[p] = ProcFigures::read(running[p].processId());

    const bool haveStrace = !strace.isEmpty();
    double syscalls[2] = {-1, -1};
    if (haveStrace) {
        QProcess* counter[2];
        QString output[2];
        for (int p = 0; p < 2; ++p) {
            output[p] = dir.filePath(QStringLiteral("strace-%1").arg(p));
            counter[p] = startSyscallCount(strace, running[p].processId(), output[p]);
        }
        QThread::sleep(1); // attached
        QElapsedTimer counted;
        counted.start();
        QThread::sleep(idleSeconds);
        const double countedSeconds = double(counted.nsecsElapsed()) / 1e9;
        for (int p = 0; p < 2; ++p)
            syscalls[p] = syscallsPerSecond(counter[p], output[p], countedSeconds);
    }

    std::printf("display %s, civ-commander with the S-meter held; %d start runs, %.1f s idle\n",
                display.constData(), runs, seconds);
    std::printf("%-32s %12s %12s\n", "", "Vandrel", "bare window");
    row("start to first map, median (ms)", median(startMs[0]), median(startMs[1]),
        "target: Vandrel at most x1.3");
    double cpu[2], wakeups[2], rss[2];
    for (int p = 0; p < 2; ++p) {
        cpu[p] = 100.0 * double(after[p].cpuNs - before[p].cpuNs) / (seconds * 1e9);
        wakeups[p] = double(after[p].voluntarySwitches - before[p].voluntarySwitches) / seconds;
        rss[p] = double(after[p].rssKiB) / 1024.0;
    }
    row("CPU (% of one core)", cpu[0], cpu[1], "target: at most 0.05");
    row("wake-ups per second", wakeups[0], wakeups[1], "target: at most 3");
    row("resident memory (MiB)", rss[0], rss[1], "target: at most the bare window's + 10");
    if (haveStrace)
        row("system calls per second", syscalls[0], syscalls[1], "target: at most 20");
    else
        std::printf("system calls per second: strace is missing\n");
    std::printf("load average at the end: %s\n", load().constData());

    for (QProcess& process : running)
        stop(process);
    ControlClient::request({QStringLiteral("quit")});
    server.waitForFinished();
    stop(xvfb);
    return 0;
}
