// bench_rigserver: figures of civ-commander running as its own process.
//  - latency from a radio change to a DDE client's refreshed value (OnChange), through the
//    control socket into the poll thread (the radio changes, the server reads it at once and
//    publishes), and, for comparison, with the item set directly on the serving thread;
//  - the server's CPU use while idle and its resident memory.
// Usage: bench_rigserver [changes (default 500)] [idle seconds (default 5)]
// CPU time comes from /proc in clock ticks (10 ms), so use a long idle time for small figures.
#include "ControlClient.h"
#include "ControlServer.h"
#include "DdeClientConv.h"
#include "DdeClientItem.h"
#include "PrivateXdgDirectories.h"
#include "ServiceNames.h"
#include "WaitFor.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace
{
// Sends control requests without waiting for their answers, which are read and dropped.
class AsyncControl
{
public:
    bool open()
    {
        QString error;
        m_socket.connectToServer(ControlServer::socketPath(&error));
        QObject::connect(&m_socket, &QLocalSocket::readyRead, [this] { m_socket.readAll(); });
        return m_socket.waitForConnected(1000);
    }
    void send(const QStringList& words)
    {
        m_socket.write(
            QJsonDocument(QJsonArray::fromStringList(words)).toJson(QJsonDocument::Compact) + '\n');
        m_socket.flush();
    }

private:
    QLocalSocket m_socket;
};

struct Figures {
    double medianUs = 0;
    double p99Us = 0;
    int lost = 0;
};

// Changes the frequency `count` times with `command` and times each change until OnChange shows it.
Figures measure(AsyncControl& control, TDdeClientItem& item, int count, bool direct)
{
    std::vector<double> micros;
    Figures figures;
    QElapsedTimer clock;
    for (int i = 0; i < count; ++i) {
        const qint64 hz = 7000000 + (i % 2 ? 1000 : 2000) + i;
        const QString expected =
            QStringLiteral("%1.%2").arg(hz / 1000000).arg(hz % 1000000, 6, 10, QLatin1Char('0'));
        clock.start();
        if (direct)
            control.send(
                {QStringLiteral("item"), ServiceNames::uiTopic, ServiceNames::freqItem, expected});
        else
            control.send({QStringLiteral("freq"), QString::number(hz)});
        if (!waitFor([&] { return item.Text() == expected; }, 2000)) {
            ++figures.lost;
            continue;
        }
        micros.push_back(double(clock.nsecsElapsed()) / 1000);
    }
    if (micros.empty())
        return figures;
    std::sort(micros.begin(), micros.end());
    figures.medianUs = micros[micros.size() / 2];
    figures.p99Us = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    return figures;
}

long cpuTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // utime and stime are fields 14 and 15; the name in parentheses may hold blanks.
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLong() + fields[12].toLong() : -1;
}

QByteArray residentMemory(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return "?";
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).simplified();
    }
    return "?";
}

void report(const char* what, const Figures& figures, int count)
{
    std::printf("%-52s median %8.1f us   p99 %8.1f us   (n=%d, lost %d)\n", what, figures.medianUs,
                figures.p99Us, count, figures.lost);
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int changes = argc > 1 ? std::max(1, atoi(argv[1])) : 500;
    const int idleSeconds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    QTemporaryDir dir;
    pointXdgDirectoriesAt(dir);

    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QStringLiteral(CIV_COMMANDER),
                 {QStringLiteral("--quiet"), QStringLiteral("--seed"), QStringLiteral("1")});
    if (!waitFor([] { return ControlClient::request({QStringLiteral("help")}, 200).ok; }, 10000)) {
        std::fprintf(stderr, "bench_rigserver: civ-commander did not start\n");
        return 1;
    }
    TDdeClientConv conv;
    TDdeClientItem item;
    AsyncControl control;
    if (!conv.SetLink(ServiceNames::service, ServiceNames::uiTopic) || !control.open()) {
        std::fprintf(stderr, "bench_rigserver: no conversation with civ-commander\n");
        return 1;
    }
    item.setDdeConv(&conv);
    item.setDdeItem(ServiceNames::freqItem);

    measure(control, item, 20, false); // warm-up
    report("radio change (poll thread) -> client OnChange:", measure(control, item, changes, false),
           changes);
    report("item set on the serving thread -> client OnChange:",
           measure(control, item, changes, true), changes);

    // Idle as with Vandrel watching: a warm link on the fading S-meter too.
    TDdeClientConv meterConv;
    TDdeClientItem meter;
    meterConv.SetLink(ServiceNames::service, ServiceNames::serverTopic);
    meter.setDdeConv(&meterConv);
    meter.setDdeItem(ServiceNames::sMeterItem);
    const qint64 pid = server.processId();
    const long before = cpuTicks(pid);
    QElapsedTimer wall;
    wall.start();
    waitFor([] { return false; }, idleSeconds * 1000);
    const long used = cpuTicks(pid) - before;
    const double seconds = double(wall.elapsed()) / 1000;
    std::printf("idle CPU over %.1f s (poll 200 ms, fading S-meter linked): %.2f %% of one core\n",
                seconds, 100.0 * double(used) / double(sysconf(_SC_CLK_TCK)) / seconds);
    std::printf("resident memory (VmRSS): %s\n", residentMemory(pid).constData());

    ControlClient::request({QStringLiteral("quit")});
    server.waitForFinished();
    return 0;
}
