// bench_rigctl: hamlib's network protocol served by civ-commander and by hamlib's own rigctld,
// side by side in one run, each with an IC-7300 emulated on a pseudo-terminal behind it
// (hamlib model 3073, CI-V at 19200 baud, its bus timing modelled). 1, 4 and 16 programs each
// ask the frequency every 100 ms, as WSJT-X and loggers poll, each waiting for its answer
// before it asks again. Per run: the answers' latency (median and p99, from the question's
// sending to its answer's arrival) and the share of the radio's bus in use.
// Usage: bench_rigctl [seconds per run (10)]
#include "CivTransceiver.h"
#include "PrivateXdgDirectories.h"
#include "WaitFor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
constexpr int kAskEveryMs = 100;
constexpr int kWarmUpMs = 1000;

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// One program polling the frequency: a question every kAskEveryMs, none while one is open.
class Poller
{
public:
    Poller(quint16 port, int offsetMs, std::vector<double>& latencies) : m_latencies(latencies)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] { take(); });
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kAskEveryMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { ask(); });
        QTimer::singleShot(offsetMs, &m_timer, [this] { m_timer.start(); });
    }

    int skipped() const { return m_skipped; }
    void stop() { m_timer.stop(); }
    // From now on the answers count.
    void count() { m_counting = true; }

private:
    void ask()
    {
        if (m_socket.state() != QAbstractSocket::ConnectedState)
            return;
        if (m_asking) {
            m_skipped += m_counting ? 1 : 0;
            return;
        }
        m_asking = true;
        m_clock.start();
        m_socket.write("f\n");
        m_socket.flush();
    }

    void take()
    {
        m_received += m_socket.readAll();
        while (m_received.contains('\n')) {
            m_received.remove(0, m_received.indexOf('\n') + 1);
            if (m_asking && m_counting)
                m_latencies.push_back(double(m_clock.nsecsElapsed()) / 1e6);
            m_asking = false;
        }
    }

    QTcpSocket m_socket;
    QTimer m_timer;
    QElapsedTimer m_clock;
    QByteArray m_received;
    std::vector<double>& m_latencies;
    bool m_asking = false;
    bool m_counting = false;
    int m_skipped = 0;
};

bool answers(quint16 port)
{
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    if (!probe.waitForConnected(500))
        return false;
    probe.write("f\n");
    return waitFor([&probe] { return probe.canReadLine(); }, 3000) &&
           probe.readLine().trimmed().toLongLong() > 0;
}

double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(share * double(values.size())))];
}

// One run: the server on a fresh emulated radio, clients programs polling for seconds.
bool run(const char* name, int clients, int seconds)
{
    CivTransceiver radio;
    if (!radio.start()) {
        std::fprintf(stderr, "bench_rigctl: %s\n", qPrintable(radio.errorString()));
        return false;
    }
    const quint16 port = freePort();
    const QString device = radio.device();
    const QString speed = QString::number(radio.baud());
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (QByteArray(name) == "civ-commander")
        server.start(QStringLiteral(CIV_COMMANDER),
                     {QStringLiteral("--quiet"), QStringLiteral("--radio"),
                      QStringLiteral("hamlib"), QStringLiteral("--model"), QStringLiteral("3073"),
                      QStringLiteral("--device"), device, QStringLiteral("--speed"), speed,
                      QStringLiteral("--rigctl-port"), QString::number(port)});
    else
        server.start(QStringLiteral("rigctld"),
                     {QStringLiteral("-m"), QStringLiteral("3073"), QStringLiteral("-r"), device,
                      QStringLiteral("-s"), speed, QStringLiteral("-T"),
                      QStringLiteral("127.0.0.1"), QStringLiteral("-t"), QString::number(port)});
    if (!waitFor([port] { return answers(port); }, 20000)) {
        std::fprintf(stderr, "bench_rigctl: %s did not answer\n", name);
        server.kill();
        server.waitForFinished();
        return false;
    }
    std::vector<double> latencies;
    std::vector<std::unique_ptr<Poller>> pollers;
    for (int i = 0; i < clients; ++i)
        pollers.push_back(std::make_unique<Poller>(port, kAskEveryMs * i / clients, latencies));
    waitFor([] { return false; }, kWarmUpMs);
    for (auto& poller : pollers)
        poller->count();
    const CivTransceiver::Clock::duration busyBefore = radio.busyTime();
    QElapsedTimer window;
    window.start();
    waitFor([] { return false; }, seconds * 1000);
    const double busyMs =
        std::chrono::duration<double, std::milli>(radio.busyTime() - busyBefore).count();
    const double share = 100.0 * busyMs / double(window.elapsed());
    int skipped = 0;
    for (auto& poller : pollers) {
        poller->stop();
        skipped += poller->skipped();
    }
    std::printf("%-14s %7d %9zu %9d %11.2f %11.2f %11.2f %9.0f %%\n", name, clients,
                latencies.size(), skipped, percentile(latencies, 0.5), percentile(latencies, 0.99),
                percentile(latencies, 1.0), share);
    std::fflush(stdout);
    pollers.clear();
    server.terminate();
    if (!server.waitForFinished(5000)) {
        server.kill();
        server.waitForFinished();
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    QTemporaryDir dir;
    pointXdgDirectoriesAt(dir);
    std::printf("hamlib's network protocol, clients asking the frequency every %d ms, %d s each;\n"
                "emulated IC-7300 (hamlib model 3073) at 19200 baud behind each server\n",
                kAskEveryMs, seconds);
    std::printf("%-14s %7s %9s %9s %11s %11s %11s %11s\n", "server", "clients", "answers", "late",
                "median ms", "p99 ms", "max ms", "bus share");
    for (const char* name : {"civ-commander", "rigctld"}) {
        for (int clients : {1, 4, 16}) {
            if (!run(name, clients, seconds))
                return 1;
        }
    }
    return 0;
}
