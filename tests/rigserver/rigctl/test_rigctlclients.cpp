/*
 * Drives a RigctlServer on the loopback from three sides: the rigctl program as a child process,
 * hamlib's library on a second thread, and bare sockets that check the exact bytes. A test builds
 * its chain from the radio outwards, the RigHub first, then the DDE server and the RigctlServer
 * made from it, and cleanup() takes it down in reverse. What one client sets is followed through
 * the hub's state to what other clients and DDE items read. The server works in the test thread's
 * event loop, so a wait for its answer has to keep that loop running.
 */
#include "ChildProcess.h"
#include "CommanderServer.h"
#include "Radio.h"
#include "RegistryStore.h"
#include "RigHub.h"
#include "RigItemClient.h"
#include "RigctlConnection.h"
#include "RigctlServer.h"
#include "ServiceNames.h"
#include "SimulatedRadio.h"
#include "TestEnvironment.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <atomic>
#include <hamlib/rig.h>
#include <thread>

using namespace ServiceNames;

namespace
{
// A program's connection to the server, written by hand: what it sends and what comes back.
class RawClient
{
public:
    // Only starts the connection. Qt keeps what is written while connecting and sends it
    // afterwards, so ask() may follow directly.
    explicit RawClient(quint16 port) { m_socket.connectToHost(QHostAddress::LocalHost, port); }

    QTcpSocket& socket() { return m_socket; }
    bool connected() { return m_socket.waitForConnected(5000); }
    // Sends line in the extended protocol ("+" before it) and gives the whole answer.
    QByteArray ask(const QByteArray& line)
    {
        m_socket.write('+' + line + '\n');
        QByteArray answer;
        // qWaitFor runs the event loop between tries, which lets the server on this same thread
        // read and answer. The bytes are added up because an answer may arrive in pieces. After
        // the default 5 s the marker goes behind whatever came, so a failed comparison shows the
        // partial answer.
        if (!QTest::qWaitFor([this, &answer] {
                answer += m_socket.readAll();
                return answer.contains("RPRT ");
            }))
            answer += "(no answer)";
        return answer;
    }
    // Everything that arrives until count lines have.
    QByteArray lines(int count, int timeoutMs = 5000)
    {
        // Counts lines because the plain protocol has no common end mark: a read such as "f" gives
        // just its value, without RPRT. The caller has to know how many lines its requests
        // produce.
        QByteArray answer;
        if (!QTest::qWaitFor(
                [this, &answer, count] {
                    answer += m_socket.readAll();
                    return answer.count('\n') >= count;
                },
                timeoutMs))
            answer += "(no answer)";
        return answer;
    }

private:
    QTcpSocket m_socket;
};

struct Outcome {
    int status = 0;
    QString text;
};
} // namespace

// civ-commander's hamlib network protocol against hamlib's own client, rigctl and the library
// linked in, on the loopback, with the simulated transceiver and hamlib's dummy rig behind it,
// beside a DDE client as Vandrel holds one.
class TestRigctlClients : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void hamlibsClient_data();
    void hamlibsClient();
    void wsjtxSetUpAndTransmitSucceed();
    void clientsShareTheRadioWithVandrel();
    void clientGoneKeyedIsUnkeyed_data();
    void clientGoneKeyedIsUnkeyed();
    void oneClientCannotHoldTooMuch_data();
    void oneClientCannotHoldTooMuch();
    void binaryIsRefusedAndTheConnectionStays();
    void linesArrivingTogetherAreAllAnswered();
    void clientsBeyondTheLimitAreRefused();
    void whyItDoesNotListen_data();
    void whyItDoesNotListen();
    void statusShowsTheClients();
    void changedSettingsApply();

private:
    void startHub(const RadioSettings& settings);
    void startServer(RigctlSettings settings = {});
    // rigctl -m 2 against the server: its standard output, trimmed.
    QString rigctl(const QStringList& words);
    std::optional<int> ptt() const;

    std::unique_ptr<TestEnvironment> m_environment;
    std::unique_ptr<RigHub> m_hub;
    std::unique_ptr<CommanderServer> m_dde;
    std::unique_ptr<RigctlServer> m_rigctl;
};

void TestRigctlClients::init()
{
    m_environment = std::make_unique<TestEnvironment>();
}

void TestRigctlClients::cleanup()
{
    // Both servers were made with a reference to the hub, so they go before it; the environment,
    // made first, goes last.
    m_rigctl.reset();
    m_dde.reset();
    m_hub.reset();
    m_environment.reset();
}

// Returns once the hub has read a first state, so tests can use state() directly. The DDE server
// is already serving when the hub starts. A failed check in this helper returns from the helper
// alone, not from the test that called it.
void TestRigctlClients::startHub(const RadioSettings& settings)
{
    m_hub = std::make_unique<RigHub>(settings);
    m_dde = std::make_unique<CommanderServer>(*m_hub, RegistryStore::currentUser());
    QCOMPARE(m_dde->start(), CommanderServer::Start::Serving);
    m_hub->start();
    QTRY_VERIFY(m_hub->state());
}

void TestRigctlClients::startServer(RigctlSettings settings)
{
    if (!m_hub) {
        RadioSettings simulated;
        simulated.seed = 7;
        startHub(simulated);
    }
    settings.port = 0; // never rigctld's own port in a test
    m_rigctl = std::make_unique<RigctlServer>(*m_hub);
    m_rigctl->apply(settings);
    // port() gives the port the system chose in place of 0. If it is still 0 the server isn't
    // listening, and problem() says why.
    QVERIFY2(m_rigctl->port() != 0, qPrintable(m_rigctl->problem()));
}

QString TestRigctlClients::rigctl(const QStringList& words)
{
    ChildProcess process;
    // The words after the options are commands that rigctl carries out in order before it ends, so
    // one run can set and read back: "F 7074000 f" prints 7074000.
    process.start(TestEnvironment::hostProgram(QStringLiteral("rigctl")),
                  QStringList{QStringLiteral("-m"), QStringLiteral("2"), QStringLiteral("-r"),
                              m_rigctl->address()} +
                      words);
    // The server answers on this thread: wait serving it.
    if (!QTest::qWaitFor([&process] { return process.state() == QProcess::NotRunning; }, 20000))
        return QStringLiteral("(rigctl did not end)");
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Empty both before the hub has a state and when that state carries no PTT reading.
std::optional<int> TestRigctlClients::ptt() const
{
    return m_hub->state() ? m_hub->state()->setup.ptt : std::nullopt;
}

void TestRigctlClients::hamlibsClient_data()
{
    QTest::addColumn<bool>("dummy"); // hamlib's dummy rig, else the simulated transceiver
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QString>("output"); // rigctl's; its errors include hamlib's message

    const auto add = [](const char* name, bool dummy, const char* words, const char* output) {
        QTest::newRow(name) << dummy << QString::fromLatin1(words).split(u' ')
                            << QString::fromLatin1(output);
    };
    add("simulated: frequency", false, "f", "14074000");
    add("simulated: mode and passband", false, "m", "USB\n2400");
    add("simulated: VFO, split, PTT, S-meter", false, "v s t l STRENGTH", "VFOA\n0\nVFOA\n0\n0");
    add("simulated: tune", false, "F 7074000 f", "7074000");
    add("simulated: mode", false, "M PKTUSB 3000 m", "PKTUSB\n3000");
    add("simulated: split", false, "S 1 VFOB I 14075000 X CW 500 s x f m",
        "1\nVFOB\nCW\n500\n14074000\nUSB\n2400");
    // The client is told to leave the VFOs alone (see RigctlDumpState).
    add("simulated: VFO selected", false, "V VFOB", "Feature not available");
    add("simulated: PTT on data", false, "T 3 t", "3");
    add("simulated: not served", false, "J 100", "Feature not available");
    add("dummy: frequency", true, "f", "145000000");
    add("dummy: mode and passband", true, "m", "FM\n15000");
    add("dummy: VFO and split", true, "v s", "VFOA\n0\nVFOA");
    add("dummy: tune", true, "F 7074000 f", "7074000");
    add("dummy: mode", true, "M PKTUSB 3000 m", "PKTUSB\n3000");
    add("dummy: split", true, "S 1 VFOB I 14075000 X CW 500 s x", "1\nVFOB\nCW\n500");
    add("dummy: no PTT to read", true, "t", "Feature not available");
    add("dummy: no PTT to set", true, "T 1", "Invalid parameter");
}

void TestRigctlClients::hamlibsClient()
{
    QFETCH(bool, dummy);
    QFETCH(QStringList, words);
    QFETCH(QString, output);
    RadioSettings settings;
    settings.seed = 7;
    if (dummy) {
        settings.kind = RadioSettings::Kind::Hamlib;
        settings.model = 1;
    }
    startHub(settings);
    // Fixes the simulated S-meter at 0, which the row with "l STRENGTH" expects. done reports that
    // the hub has carried out the work, and rigctl starts only after that. The cast to a reference
    // throws std::bad_cast for another kind of radio, hence the condition.
    if (!dummy) {
        bool held = false;
        RigWork hold;
        hold.needsOpen = false;
        hold.action = [](Radio& radio) { dynamic_cast<SimulatedRadio&>(radio).holdStrength(0); };
        hold.done = [&held](const QString&) { held = true; };
        m_hub->perform(std::move(hold));
        QTRY_VERIFY(held);
    }
    startServer();
    const QString printed = rigctl(words);
    // rigctl prints an error with hamlib's history of the call before the message.
    if (output.contains(QLatin1String("not available")) ||
        output.contains(QLatin1String("Invalid")))
        QVERIFY2(printed.endsWith(output), qPrintable(printed));
    else
        QCOMPARE(printed, output);
}

void TestRigctlClients::wsjtxSetUpAndTransmitSucceed()
{
    startServer();
    RigItemClient freq(uiTopic, freqItem);
    QTRY_COMPARE(freq.text(), QStringLiteral("14.074000"));
    const QByteArray address = m_rigctl->address().toLatin1();

    // What WSJT-X does through hamlib with "Hamlib NET rigctl" at 127.0.0.1:4532: Test CAT
    // opens the rig and reads it, then a transmission with the rig's own split.
    std::vector<Outcome> outcomes;
    // Atomic because both threads use it. outcomes needs no lock: the test reads it only after
    // join().
    std::atomic<bool> done = false;
    // hamlib's calls block until the server has answered, and the server needs the test thread's
    // event loop, so the program gets a thread of its own. It records outcomes and leaves the
    // checks to the test, since a failed QCOMPARE in the lambda would return from the lambda only.
    std::thread program([&] {
        rig_set_debug(RIG_DEBUG_NONE);
        RIG* rig = rig_init(RIG_MODEL_NETRIGCTL);
        rig_set_conf(rig, rig_token_lookup(rig, "rig_pathname"), address.constData());
        const auto note = [&outcomes](int status, QString text = {}) {
            outcomes.push_back({status, std::move(text)});
        };
        note(rig_open(rig));
        // With a timeout of 0 hamlib doesn't answer from its cache, so the reads below reach the
        // server.
        rig_set_cache_timeout_ms(rig, HAMLIB_CACHE_ALL, 0);
        vfo_t vfo = RIG_VFO_NONE;
        // A statement of its own, before note(): C++ doesn't fix the order in which arguments are
        // evaluated, so vfo might be turned into text before rig_get_vfo had filled it. The reads
        // below whose value is noted do the same.
        int status = rig_get_vfo(rig, &vfo);
        note(status, QString::fromLatin1(rig_strvfo(vfo)));
        freq_t hz = 0;
        status = rig_get_freq(rig, RIG_VFO_CURR, &hz);
        note(status, QString::number(qint64(hz)));
        rmode_t mode = RIG_MODE_NONE;
        pbwidth_t width = 0;
        status = rig_get_mode(rig, RIG_VFO_CURR, &mode, &width);
        note(status, QString::fromLatin1(rig_strrmode(mode)) + u' ' + QString::number(width));
        split_t split = RIG_SPLIT_OFF;
        vfo_t txVfo = RIG_VFO_NONE;
        status = rig_get_split_vfo(rig, RIG_VFO_CURR, &split, &txVfo);
        note(status, QString::number(split) + u' ' + QString::fromLatin1(rig_strvfo(txVfo)));
        ptt_t ptt = RIG_PTT_OFF;
        status = rig_get_ptt(rig, RIG_VFO_CURR, &ptt);
        note(status, QString::number(ptt));
        note(rig_set_freq(rig, RIG_VFO_CURR, 7074000));
        note(rig_set_mode(rig, RIG_VFO_CURR, RIG_MODE_PKTUSB, RIG_PASSBAND_NOCHANGE));
        note(rig_set_split_vfo(rig, RIG_VFO_CURR, RIG_SPLIT_ON, RIG_VFO_B));
        // The same as the dial first: taken, not skipped as already set.
        note(rig_set_split_freq(rig, RIG_VFO_CURR, 7074000));
        note(rig_set_split_freq(rig, RIG_VFO_CURR, 7075500));
        note(rig_set_split_mode(rig, RIG_VFO_CURR, RIG_MODE_PKTUSB, RIG_PASSBAND_NOCHANGE));
        status = rig_get_split_freq(rig, RIG_VFO_CURR, &hz);
        note(status, QString::number(qint64(hz)));
        // RIG_PTT_ON_DATA is 3, and the read after it must give 3, not 1: the kind of keying is
        // kept.
        note(rig_set_ptt(rig, RIG_VFO_CURR, RIG_PTT_ON_DATA));
        status = rig_get_ptt(rig, RIG_VFO_CURR, &ptt);
        note(status, QString::number(ptt));
        note(rig_set_ptt(rig, RIG_VFO_CURR, RIG_PTT_OFF));
        value_t level{};
        note(rig_get_level(rig, RIG_VFO_CURR, RIG_LEVEL_STRENGTH, &level));
        note(rig_close(rig));
        rig_cleanup(rig);
        done = true;
    });
    const bool ended = QTest::qWaitFor([&done] { return done.load(); }, 30000);
    // Joined before the check, because QVERIFY returns on failure and destroying a thread that is
    // still joinable terminates the process.
    program.join();
    QVERIFY(ended);

    // One entry for each note() above, in the same order, empty where no value is noted. Counting
    // from 0, entry 12 is the split frequency read back and entry 14 the PTT while keyed. A call
    // added to the program needs its entry here.
    const QStringList expected{"", "VFOA", "14074000", "USB 2400", "0 VFOA", "0", "", "", "",
                               "", "",     "",         "7075500",  "",       "3", "", "", ""};
    QCOMPARE(outcomes.size(), std::size_t(expected.size()));
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        QVERIFY2(outcomes[i].status == RIG_OK, qPrintable(QString::number(i)));
        QCOMPARE(outcomes[i].text, expected[int(i)]);
    }
    // Vandrel shows the new frequency; the radio transmits on VFO B in split.
    QTRY_COMPARE(freq.text(), QStringLiteral("7.074000"));
    const RadioSetup& setup = m_hub->state()->setup;
    QCOMPARE(setup.split, true);
    QCOMPARE(setup.txVfo, QStringLiteral("VFOB"));
    QCOMPARE(setup.otherFrequencyHz, 7075500);
    QCOMPARE(setup.otherMode, QStringLiteral("PKTUSB"));
    QCOMPARE(m_hub->state()->mode, QStringLiteral("PKTUSB"));
    QCOMPARE(setup.ptt, 0);
}

void TestRigctlClients::clientsShareTheRadioWithVandrel()
{
    startServer();
    RigItemClient freq(uiTopic, freqItem);
    RigItemClient mode(serverTopic, modeItem);
    RigItemClient command(serverTopic, commandItem);
    QTRY_COMPARE(freq.text(), QStringLiteral("14.074000"));
    RawClient logger(m_rigctl->port());
    RawClient digimode(m_rigctl->port());
    QVERIFY(logger.connected() && digimode.connected());

    // One program tunes: Vandrel shows it, the other program reads it at once.
    QCOMPARE(logger.ask("F 10136000"), QByteArray("set_freq: 10136000\nRPRT 0\n"));
    QTRY_COMPARE(freq.text(), QStringLiteral("10.136000"));
    QCOMPARE(digimode.ask("f"), QByteArray("get_freq:\nFrequency: 10136000\nRPRT 0\n"));
    QCOMPARE(digimode.ask("M PKTUSB 3000"), QByteArray("set_mode: PKTUSB 3000\nRPRT 0\n"));
    QTRY_COMPARE(mode.text(), QStringLiteral("PKTUSB"));
    QCOMPARE(logger.ask("m"), QByteArray("get_mode:\nMode: PKTUSB\nPassband: 3000\nRPRT 0\n"));

    // A macro button of Vandrel's (sequence 7: SSB on 40 m): both programs follow.
    QVERIFY(command.conv().ExecuteMacro("000seqindex7", false));
    QTRY_COMPARE(freq.text(), QStringLiteral("7.100000"));
    // QTRY_COMPARE evaluates its expression again on each try, so a new "f" is sent until the
    // macro's frequency has arrived.
    QTRY_COMPARE(logger.ask("f"), QByteArray("get_freq:\nFrequency: 7100000\nRPRT 0\n"));
    QTRY_VERIFY(digimode.ask("m").startsWith("get_mode:\nMode: LSB\n"));
}

void TestRigctlClients::clientGoneKeyedIsUnkeyed_data()
{
    QTest::addColumn<bool>("waitForTheAnswer");
    QTest::newRow("keyed, then gone") << true;
    QTest::newRow("gone while its key is on the way") << false;
}

void TestRigctlClients::clientGoneKeyedIsUnkeyed()
{
    QFETCH(bool, waitForTheAnswer);
    startServer();
    QTRY_VERIFY(m_hub->state());
    // The transmitter as the hub read it, change by change.
    QList<int> keys{m_hub->state()->setup.ptt.value_or(-1)};
    connect(m_hub.get(), &RigHub::stateChanged, this, [&keys](const RadioState& state) {
        if (keys.last() != state.setup.ptt.value_or(-1))
            keys.append(state.setup.ptt.value_or(-1));
    });
    RawClient bystander(m_rigctl->port());
    auto program = std::make_unique<RawClient>(m_rigctl->port());
    QVERIFY(bystander.connected() && program->connected());
    if (waitForTheAnswer) {
        QCOMPARE(program->ask("T 3"), QByteArray("set_ptt: 3\nRPRT 0\n"));
        QCOMPARE(ptt(), 3);
    } else {
        // The answer isn't awaited. flush() hands the bytes to the system now, because abort()
        // below drops what Qt still holds.
        program->socket().write("T 1\n");
        program->socket().flush();
    }
    program->socket().abort();
    program.reset();
    // A key still waiting goes with its client; one already on its way is undone.
    if (waitForTheAnswer)
        QTRY_COMPARE(keys, QList<int>({0, 3, 0}));
    else
        QTRY_VERIFY(keys == QList<int>{0} || keys == QList<int>({0, 1, 0}));
    QTRY_COMPARE(bystander.ask("t"), QByteArray("get_ptt:\nPTT: 0\nRPRT 0\n"));
}

void TestRigctlClients::oneClientCannotHoldTooMuch_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<int>("times");
    QTest::addColumn<bool>("reads"); // takes the answers
    const QByteArray longLine(RigctlConnection::kLongestLine + 10, 'f');
    QTest::newRow("a line too long") << longLine + '\n' << 1 << true;
    QTest::newRow("a line too long, unended") << longLine << 1 << true;
    QTest::newRow("a line never ended") << QByteArray("\\get_fr") << 1 << true;
    // 12 bytes sent 20000 times make 240,000 bytes of requests, whose answers pile up because this
    // client doesn't take them.
    QTest::newRow("answers never taken") << QByteArray("\\dump_state\n") << 20000 << false;
}

void TestRigctlClients::oneClientCannotHoldTooMuch()
{
    QFETCH(QByteArray, sent);
    QFETCH(int, times);
    QFETCH(bool, reads);
    startServer();
    // Shortened so that the row with an unfinished command ends soon. The other client is silent
    // too, but has no line begun, and must be kept.
    m_rigctl->setLineTimeoutMs(200);
    RawClient other(m_rigctl->port());
    RawClient client(m_rigctl->port());
    if (!reads) {
        // Qt takes at most one byte from the system, whose own buffer is asked to be small, so the
        // answers soon have to wait on the server's side.
        client.socket().setReadBufferSize(1);
        client.socket().setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    }
    QVERIFY(other.connected() && client.connected());
    QTRY_COMPARE(m_rigctl->status().size(), 3); // the listener and two clients
    client.socket().write(sent.repeated(times));
    // The server ends that connection only; the other goes on.
    QTRY_COMPARE_WITH_TIMEOUT(m_rigctl->status().size(), 2, 20000);
    QCOMPARE(other.ask("f"), QByteArray("get_freq:\nFrequency: 14074000\nRPRT 0\n"));
}

void TestRigctlClients::binaryIsRefusedAndTheConnectionStays()
{
    startServer();
    RawClient client(m_rigctl->port());
    QVERIFY(client.connected());
    // The length is given because the data starts with NUL: without it the byte array would end
    // there and be empty. The seven bytes before the newline make one line, so one refusal comes
    // back, in the plain form as no "+" was sent.
    client.socket().write(QByteArray("\x00\x01\xff\x1b[2J\n", 8));
    QCOMPARE(client.lines(1), QByteArray("RPRT -1\n"));
    QCOMPARE(client.ask("f"), QByteArray("get_freq:\nFrequency: 14074000\nRPRT 0\n"));
}

void TestRigctlClients::linesArrivingTogetherAreAllAnswered()
{
    startServer();
    RawClient client(m_rigctl->port());
    QVERIFY(client.connected());
    // Changes among reads: each read waits for the change before it.
    client.socket().write(QByteArray("f\nF 7074000\nf\n").repeated(50));
    // Three requests, 50 times, give 150 lines: "f" prints a frequency and "F" its RPRT 0. Only
    // the very first read still finds 14074000, so the first group differs from the 49 after it.
    QCOMPARE(client.lines(150, 30000), QByteArray("14074000\nRPRT 0\n7074000\n") +
                                           QByteArray("7074000\nRPRT 0\n7074000\n").repeated(49));
}

void TestRigctlClients::clientsBeyondTheLimitAreRefused()
{
    startServer();
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < RigctlServer::kMostClients; ++i)
        clients.push_back(std::make_unique<RawClient>(m_rigctl->port()));
    // The places have to be taken before the next client comes. The list holds the listener's line
    // and one for each client.
    QTRY_COMPARE(m_rigctl->status().size(), 1 + RigctlServer::kMostClients);
    RawClient refused(m_rigctl->port());
    // The constructor has already left the unconnected state, so finding it again means that the
    // connection was closed.
    QTRY_COMPARE(refused.socket().state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(clients.front()->ask("f"), QByteArray("get_freq:\nFrequency: 14074000\nRPRT 0\n"));
    // Destroying a client closes its socket, but its place is free only once the server has
    // noticed. The shorter list is awaited before another client tries.
    clients.pop_back();
    QTRY_COMPARE(m_rigctl->status().size(), RigctlServer::kMostClients);
    RawClient welcome(m_rigctl->port());
    QCOMPARE(welcome.ask("f"), QByteArray("get_freq:\nFrequency: 14074000\nRPRT 0\n"));
}

void TestRigctlClients::whyItDoesNotListen_data()
{
    // Serves twice: as text that problem() must contain and as the choice of the case in the test.
    QTest::addColumn<QString>("why");
    QTest::newRow("another program has the port") << "is a rigctld running?";
    QTest::newRow("switched off") << "off";
    QTest::newRow("the radio is reached through the port") << "the radio is reached through";
}

void TestRigctlClients::whyItDoesNotListen()
{
    QFETCH(QString, why);
    QTcpServer holder; // a rigctld, say
    QVERIFY(holder.listen(QHostAddress::LocalHost));
    RadioSettings radio;
    RigctlSettings settings;
    settings.port = holder.serverPort();
    // holder still has the port in this case, so "off" must be the reason given even though the
    // port is taken as well.
    if (why == QLatin1String("off"))
        settings.enabled = false;
    if (why.startsWith(QLatin1String("the radio"))) {
        radio.kind = RadioSettings::Kind::Hamlib;
        radio.model = RIG_MODEL_NETRIGCTL;
        radio.device = QStringLiteral("localhost:") + QString::number(settings.port);
        // Freed so that a taken port can't be the reason. With no rigctld behind the port the hub
        // can't be expected to get a state, so startHub(), which waits for one, is passed over and
        // m_dde stays null.
        holder.close();
        m_hub = std::make_unique<RigHub>(radio);
        m_hub->start();
    } else {
        startHub(radio);
    }
    // Not made by startServer(), which would put 0 in place of the port and require the server to
    // listen.
    RigctlServer server(*m_hub);
    server.apply(settings);
    QCOMPARE(server.port(), 0);
    QVERIFY2(server.problem().contains(why), qPrintable(server.problem()));
    QCOMPARE(server.status().first(), QStringLiteral("rigctl: not serving: ") + server.problem());
    if (m_dde) {
        // Vandrel's service goes on.
        RigItemClient freq(uiTopic, freqItem);
        QTRY_COMPARE(freq.text(), QStringLiteral("14.074000"));
    }
}

void TestRigctlClients::statusShowsTheClients()
{
    startServer();
    RawClient quiet(m_rigctl->port());
    RawClient keyer(m_rigctl->port());
    QVERIFY(quiet.connected() && keyer.connected());
    keyer.ask("f");
    keyer.ask("T 1");
    QTRY_COMPARE(m_rigctl->status().size(), 3);
    // The listener's line comes first, then the clients in the order they connected, each known by
    // its own port. Commands appear by their long names: "T 1" was sent and set_ptt is shown.
    const QStringList lines = m_rigctl->status();
    QCOMPARE(lines[0], QStringLiteral("rigctl: ") + m_rigctl->address());
    const QString peer = QStringLiteral("127.0.0.1:");
    QCOMPARE(lines[1], QStringLiteral("rigctl client: ") + peer +
                           QString::number(quiet.socket().localPort()) +
                           QStringLiteral(", nothing asked yet"));
    QCOMPARE(lines[2], QStringLiteral("rigctl client: ") + peer +
                           QString::number(keyer.socket().localPort()) +
                           QStringLiteral(", last asked set_ptt, keyed the transmitter"));
}

void TestRigctlClients::changedSettingsApply()
{
    startServer();
    RawClient staying(m_rigctl->port());
    QTRY_COMPARE(m_rigctl->status().size(), 2);
    const quint16 first = m_rigctl->port();

    // Equal to what startServer() applied. Port 0 a second time must not make the server pick
    // another free port.
    RigctlSettings moved;
    moved.port = 0;
    m_rigctl->apply(moved); // unchanged: it keeps its port
    QCOMPARE(m_rigctl->port(), first);
    // Listening finds a free port, and closing the probe gives it up for the server to take.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    moved.port = probe.serverPort();
    probe.close();
    m_rigctl->apply(moved);
    QCOMPARE(m_rigctl->port(), moved.port);
    RawClient arriving(moved.port);
    QVERIFY(arriving.connected());
    QCOMPARE(arriving.ask("f"), QByteArray("get_freq:\nFrequency: 14074000\nRPRT 0\n"));
    // This client came in through the first port. Moving the listener leaves its connection open
    // and served.
    QCOMPARE(staying.ask("f"), QByteArray("get_freq:\nFrequency: 14074000\nRPRT 0\n"));

    moved.enabled = false;
    m_rigctl->apply(moved);
    // Switching off, unlike moving, ends the connections, including the one made through the first
    // port.
    QTRY_COMPARE(staying.socket().state(), QAbstractSocket::UnconnectedState);
    QTRY_COMPARE(arriving.socket().state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(m_rigctl->status(), QStringList{QStringLiteral("rigctl: not serving: off")});
}

QTEST_GUILESS_MAIN(TestRigctlClients)
#include "test_rigctlclients.moc"
