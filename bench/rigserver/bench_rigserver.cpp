// bench_rigserver: figures of civ-commander running as its own process, with its defaults.
//  - latency from a radio change to a DDE client's refreshed value (OnChange), through the
//    control socket into the poll thread (the radio changes, the server reads it at once and
//    publishes), and, for comparison, with the item set directly on the serving thread;
//  - knob -> OnChange: the simulated transceiver (CI-V bus at 19200 baud) turns its own knob
//    and each value the client shows is timed from the moment the knob reached it, with the
//    share of the bus the server used meanwhile;
//  - the same with hamlib's dummy rig behind rigctld, retuned by a second client of rigctld;
//  - the same with an emulated IC-7300 on a pseudo-terminal behind hamlib's backend, with the
//    radio's CI-V transceive on and off;
//  - the server's CPU use while idle and its resident memory.
// Usage: bench_rigserver [changes (500)] [idle seconds (10)] [knob steps (60)]
// CPU time comes from the scheduler's per-thread figures in /proc (nanoseconds).
#include "CivTransceiver.h"
#include "ControlClient.h"
#include "ControlServer.h"
#include "DdeClientConv.h"
#include "DdeClientItem.h"
#include "PrivateXdgDirectories.h"
#include "ProcFigures.h"
#include "ServiceNames.h"
#include "WaitFor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

namespace
{
// Milliseconds on the monotonic clock, the one the server states its knob's start on.
double monotonicMs()
{
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool startServer(QProcess& server, const QStringList& args)
{
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QStringLiteral(CIV_COMMANDER), QStringList{QStringLiteral("--quiet")} + args);
    return waitFor([] { return ControlClient::request({QStringLiteral("help")}, 200).ok; }, 10000);
}

void stopServer(QProcess& server)
{
    ControlClient::request({QStringLiteral("quit")});
    server.waitForFinished();
}

// A conversation with one item bound, as Vandrel holds it.
struct LinkedItem {
    TDdeClientConv conv;
    TDdeClientItem item;

    bool link(const QString& topic, const QString& name)
    {
        if (!conv.SetLink(ServiceNames::service, topic))
            return false;
        item.setDdeConv(&conv);
        item.setDdeItem(name);
        return true;
    }
};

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

struct Stats {
    double median = 0;
    double p90 = 0;
    double p99 = 0;
    double max = 0;
    std::size_t count = 0;
};

Stats statsOf(std::vector<double> values)
{
    Stats stats;
    stats.count = values.size();
    if (values.empty())
        return stats;
    std::sort(values.begin(), values.end());
    const auto at = [&values](std::size_t percent) {
        return values[std::min(values.size() - 1, values.size() * percent / 100)];
    };
    stats.median = at(50);
    stats.p90 = at(90);
    stats.p99 = at(99);
    stats.max = values.back();
    return stats;
}

QString frequencyText(qint64 hz)
{
    return QStringLiteral("%1.%2").arg(hz / 1000000).arg(hz % 1000000, 6, 10, QLatin1Char('0'));
}

qint64 shownHz(const TDdeClientItem& item)
{
    return std::llround(item.Text().toDouble() * 1e6);
}

// Changes the frequency `count` times and times each change until OnChange shows it.
std::vector<double> measureChanges(AsyncControl& control, TDdeClientItem& item, int count,
                                   bool direct)
{
    std::vector<double> micros;
    QElapsedTimer clock;
    for (int i = 0; i < count; ++i) {
        const qint64 hz = 7000000 + (i % 2 ? 1000 : 2000) + i;
        const QString expected = frequencyText(hz);
        clock.start();
        if (direct)
            control.send(
                {QStringLiteral("item"), ServiceNames::uiTopic, ServiceNames::freqItem, expected});
        else
            control.send({QStringLiteral("freq"), QString::number(hz)});
        if (waitFor([&] { return item.Text() == expected; }, 2000))
            micros.push_back(double(clock.nsecsElapsed()) / 1000);
    }
    return micros;
}

void reportMicros(const char* what, const std::vector<double>& micros, int count)
{
    const Stats stats = statsOf(micros);
    std::printf("%-52s median %8.1f us   p99 %8.1f us   (n=%d, lost %d)\n", what, stats.median,
                stats.p99, count, count - int(stats.count));
}

// The server's own account of its bus use: busy and covered milliseconds so far.
struct BusUse {
    double busyMs = 0;
    double elapsedMs = 0;

    static BusUse now()
    {
        static const QRegularExpression line(
            QStringLiteral(R"(bus: ([\d.]+) ms busy of ([\d.]+) ms)"));
        const QRegularExpressionMatch match =
            line.match(ControlClient::request({QStringLiteral("bus")}).text);
        return {match.captured(1).toDouble(), match.captured(2).toDouble()};
    }
    double sharePercentSince(const BusUse& start) const
    {
        const double elapsed = elapsedMs - start.elapsedMs;
        return elapsed > 0 ? 100 * (busyMs - start.busyMs) / elapsed : 0;
    }
};

void reportLatency(const char* what, const std::vector<double>& millis, double busPercent)
{
    const Stats stats = statsOf(millis);
    std::printf("  %-34s median %6.1f ms  p90 %6.1f ms  max %6.1f ms  (n=%zu)  bus %4.1f %%\n",
                what, stats.median, stats.p90, stats.max, stats.count, busPercent);
}

// Times every value the item shows from the moment the turning knob reached it, until `steps`
// values arrived or the knob has made twice as many steps.
std::vector<double> timeKnob(TDdeClientItem& item, const KnobTurn& turn, int steps)
{
    const double sinceMs =
        std::chrono::duration<double, std::milli>(turn.since.time_since_epoch()).count();
    std::vector<double> millis;
    const QMetaObject::Connection watch =
        QObject::connect(&item, &TDdeClientItem::OnChange, [&](TDdeClientItem*) {
            const qint64 offset = shownHz(item) - turn.fromHz;
            if (offset % turn.stepHz != 0 || offset / turn.stepHz < 1)
                return;
            millis.push_back(monotonicMs() -
                             (sinceMs + double(offset / turn.stepHz) * turn.periodMs));
        });
    waitFor([&] { return millis.size() >= std::size_t(steps); },
            steps * std::max(2 * turn.periodMs, 100) + 1000);
    QObject::disconnect(watch);
    return millis;
}

// Lets the simulated knob turn, timing each value shown.
std::vector<double> knobLatencies(TDdeClientItem& item, int stepHz, int periodMs, int steps)
{
    static const QRegularExpression answer(
        QStringLiteral(R"(turning from (\d+) Hz by (-?\d+) Hz every (\d+) ms since ([\d.]+) ms)"));
    const QRegularExpressionMatch turn =
        answer.match(ControlClient::request({QStringLiteral("knob"), QString::number(stepHz),
                                             QString::number(periodMs)})
                         .text);
    if (!turn.hasMatch())
        return {};
    const std::chrono::duration<double, std::milli> since(turn.captured(4).toDouble());
    const std::vector<double> millis = timeKnob(
        item,
        {turn.captured(1).toLongLong(), stepHz, periodMs,
         KnobTurn::Clock::time_point(std::chrono::duration_cast<KnobTurn::Clock::duration>(since))},
        steps);
    ControlClient::request({QStringLiteral("knob"), QStringLiteral("hold")});
    return millis;
}

void measureKnob(TDdeClientItem& item, int steps)
{
    std::printf("knob -> client OnChange, simulated transceiver on a 19200-baud CI-V bus, "
                "default settings:\n");
    struct Case {
        const char* what;
        int stepHz;
        int periodMs;
        int steps;
    };
    const Case cases[] = {
        {"drift, 100 Hz every 300 ms", 100, 300, steps},
        {"spin, 10 Hz every 5 ms", 10, 5, 4 * steps},
        {"first step after 3 s still", 100, 3000, std::max(5, steps / 6)},
    };
    for (const Case& knob : cases) {
        const BusUse start = BusUse::now();
        const std::vector<double> millis =
            knobLatencies(item, knob.stepHz, knob.periodMs, knob.steps);
        reportLatency(knob.what, millis, BusUse::now().sharePercentSince(start));
    }
}

// A CI-V frame from the controller that changes the radio: set frequency or mode (05, 06), or
// a VFO's frequency or mode with data (25, 26), or the data mode (1A 06 with data).
bool isCivCommand(const QByteArray& frame)
{
    if (frame.size() < 6)
        return false;
    const auto command = quint8(frame[4]);
    const qsizetype data = frame.size() - 6; // after the command byte, before FD
    return command == 0x05 || command == 0x06 ||
           ((command == 0x25 || command == 0x26) && data > 1) ||
           (command == 0x1A && data > 1 && quint8(frame[5]) == 0x06);
}

// Clicks on macro buttons, as Vandrel sends them: executes of sequences 0 (14.074 MHz) and 1
// (7.074 MHz) in turn, each timed from the execute until the client shows the new frequency,
// and with the emulated radio until the sequence's first command is on the radio's wire.
void measureClicks(TDdeClientItem& item, int clicks, CivTransceiver* radio)
{
    TDdeClientConv command;
    if (!command.SetLink(ServiceNames::service, ServiceNames::serverTopic))
        return;
    std::vector<double> wire;
    std::vector<double> shown;
    const BusUse start = BusUse::now();
    for (int i = 0; i < clicks; ++i) {
        const int index = (i + 1) % 2;
        const qint64 hz = index == 0 ? 14074000 : 7074000;
        if (radio)
            radio->takeHeard();
        double shownAt = 0;
        const QMetaObject::Connection watch =
            QObject::connect(&item, &TDdeClientItem::OnChange, [&](TDdeClientItem*) {
                if (shownAt == 0 && shownHz(item) == hz)
                    shownAt = monotonicMs();
            });
        const double click = monotonicMs();
        command.ExecuteMacro(QByteArray("000seqindex") + QByteArray::number(index), false);
        waitFor([&] { return shownAt > 0; }, 2000);
        QObject::disconnect(watch);
        if (shownAt > 0)
            shown.push_back(shownAt - click);
        if (radio) {
            for (const CivTransceiver::Heard& heard : radio->takeHeard()) {
                const double at =
                    std::chrono::duration<double, std::milli>(heard.at.time_since_epoch()).count();
                if (at >= click && isCivCommand(heard.frame)) {
                    wire.push_back(at - click);
                    break;
                }
            }
        }
        // Clicks come at any moment of the poll rounds.
        waitFor([] { return false; }, 150 + 37 * (i % 7));
    }
    const double busPercent = BusUse::now().sharePercentSince(start);
    if (radio)
        reportLatency("click -> first command on the wire", wire, busPercent);
    reportLatency("click -> client OnChange", shown, busPercent);
}

void reportIdleCpu(const char* what, qint64 pid, int seconds)
{
    waitFor([] { return false; }, 3000); // the frequency reads slow down first
    const qint64 before = ProcFigures::read(pid).cpuNs;
    QElapsedTimer wall;
    wall.start();
    waitFor([] { return false; }, seconds * 1000);
    const double used = double(ProcFigures::read(pid).cpuNs - before);
    std::printf("idle CPU over %.1f s, %s: %.3f %% of one core\n", double(wall.elapsed()) / 1000,
                what, 100 * used / 1e6 / double(wall.elapsed()));
}

int benchSimulatedRadio(int changes, int idleSeconds, int knobSteps)
{
    QProcess server;
    if (!startServer(server, {QStringLiteral("--seed"), QStringLiteral("1")})) {
        std::fprintf(stderr, "bench_rigserver: civ-commander did not start\n");
        return 1;
    }
    LinkedItem freq;
    LinkedItem meter; // Vandrel links the S-meter too
    AsyncControl control;
    if (!freq.link(ServiceNames::uiTopic, ServiceNames::freqItem) ||
        !meter.link(ServiceNames::serverTopic, ServiceNames::sMeterItem) || !control.open()) {
        std::fprintf(stderr, "bench_rigserver: no conversation with civ-commander\n");
        return 1;
    }
    measureChanges(control, freq.item, 20, false); // warm-up
    reportMicros("radio change (poll thread) -> client OnChange:",
                 measureChanges(control, freq.item, changes, false), changes);
    reportMicros("item set on the serving thread -> client OnChange:",
                 measureChanges(control, freq.item, changes, true), changes);
    measureKnob(freq.item, knobSteps);
    std::printf(
        "macro clicks (DDE execute of sequences 0 and 1 in turn), simulated transceiver:\n");
    measureClicks(freq.item, knobSteps, nullptr);

    const qint64 pid = server.processId();
    ControlClient::request({QStringLiteral("smeter"), QStringLiteral("0")});
    reportIdleCpu("simulated radio held still, frequency and S-meter linked", pid, idleSeconds);
    ControlClient::request({QStringLiteral("smeter"), QStringLiteral("fade")});
    reportIdleCpu("S-meter fading, frequency and S-meter linked", pid, idleSeconds);
    std::printf("resident memory (VmRSS): %lld kB\n", ProcFigures::read(pid).rssKiB);
    stopServer(server);
    return 0;
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Another program at the station (a logger, a digital-mode program) retunes the radio through
// rigctld every 317 ms; each change is timed from its sending until the client shows it.
std::vector<double> retuneThroughRigctld(quint16 port, TDdeClientItem& item, int steps)
{
    QTcpSocket other;
    other.connectToHost(QHostAddress::LocalHost, port);
    std::vector<double> millis;
    if (!other.waitForConnected(2000))
        return millis;
    QObject::connect(&other, &QTcpSocket::readyRead, [&other] { other.readAll(); });
    QElapsedTimer clock;
    for (int i = 1; i <= steps; ++i) {
        const qint64 hz = 14074000 + 100 * i;
        clock.start();
        other.write(QByteArray("F ") + QByteArray::number(hz) + '\n');
        other.flush();
        if (waitFor([&] { return shownHz(item) == hz; }, 2000))
            millis.push_back(double(clock.nsecsElapsed()) / 1e6);
        waitFor([&] { return clock.elapsed() >= 317; }, 1000);
    }
    return millis;
}

int benchRigctld(int steps)
{
    const quint16 port = freePort();
    QProcess rigctld;
    rigctld.start(QStringLiteral("rigctld"),
                  {QStringLiteral("-m"), QStringLiteral("1"), QStringLiteral("-T"),
                   QStringLiteral("127.0.0.1"), QStringLiteral("-t"), QString::number(port)});
    QProcess server;
    LinkedItem freq;
    const bool ready =
        rigctld.waitForStarted() &&
        startServer(server, {QStringLiteral("--radio"), QStringLiteral("hamlib"),
                             QStringLiteral("--device"),
                             QStringLiteral("127.0.0.1:") + QString::number(port)}) &&
        freq.link(ServiceNames::uiTopic, ServiceNames::freqItem) &&
        waitFor([&] { return !freq.item.Text().isEmpty(); }, 15000);
    if (ready) {
        std::printf("hamlib's dummy rig behind rigctld, retuned by another client of rigctld:\n");
        const BusUse start = BusUse::now();
        const std::vector<double> millis = retuneThroughRigctld(port, freq.item, steps);
        reportLatency("a change every 317 ms (round trips)", millis,
                      BusUse::now().sharePercentSince(start));
    } else {
        std::fprintf(stderr, "bench_rigserver: rigctld or the server did not come up\n");
    }
    if (server.state() != QProcess::NotRunning)
        stopServer(server);
    rigctld.kill();
    rigctld.waitForFinished();
    return ready ? 0 : 1;
}
// hamlib's IC-7300 backend against a CI-V transceiver emulated on a pseudo-terminal at 19200
// baud, its knob drifting, with the radio's CI-V transceive on and then off.
int benchEmulatedIc7300(int steps)
{
    CivTransceiver radio;
    QProcess server;
    LinkedItem freq;
    const bool ready =
        radio.start() &&
        startServer(server,
                    {QStringLiteral("--radio"), QStringLiteral("hamlib"), QStringLiteral("--model"),
                     QStringLiteral("3073"), QStringLiteral("--device"), radio.device(),
                     QStringLiteral("--speed"), QString::number(radio.baud())}) &&
        freq.link(ServiceNames::uiTopic, ServiceNames::freqItem) &&
        waitFor([&] { return !freq.item.Text().isEmpty(); }, 15000);
    if (ready) {
        std::printf("knob -> client OnChange, emulated IC-7300 (hamlib model 3073) on a "
                    "19200-baud CI-V bus, default settings:\n");
        for (const bool transceive : {true, false}) {
            radio.setTransceive(transceive);
            const BusUse start = BusUse::now();
            const std::vector<double> millis = timeKnob(freq.item, radio.turnKnob(100, 300), steps);
            radio.holdKnob();
            reportLatency(transceive ? "drift 100 Hz/300 ms, transceive on"
                                     : "drift 100 Hz/300 ms, transceive off",
                          millis, BusUse::now().sharePercentSince(start));
        }
        radio.setTransceive(true);
        std::printf("macro clicks (DDE execute of sequences 0 and 1 in turn), emulated IC-7300:\n");
        measureClicks(freq.item, steps, &radio);
    } else {
        std::fprintf(stderr, "bench_rigserver: the emulated radio or the server did not come up\n");
    }
    if (server.state() != QProcess::NotRunning)
        stopServer(server);
    return ready ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int changes = argc > 1 ? std::max(1, atoi(argv[1])) : 500;
    const int idleSeconds = argc > 2 ? std::max(1, atoi(argv[2])) : 10;
    const int knobSteps = argc > 3 ? std::max(5, atoi(argv[3])) : 60;
    QTemporaryDir dir;
    pointXdgDirectoriesAt(dir);
    const int simulated = benchSimulatedRadio(changes, idleSeconds, knobSteps);
    const int rigctld = simulated != 0 ? simulated : benchRigctld(knobSteps);
    return rigctld != 0 ? rigctld : benchEmulatedIc7300(knobSteps);
}
