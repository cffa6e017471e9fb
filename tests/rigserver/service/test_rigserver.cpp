/*
 * Runs the server on a simulated radio and drives it from outside in two ways: DDE items and
 * execute commands through RigItemClient, and JSON requests over a local socket through a
 * ControlServer. The environment, the server and the hub are set up anew for each test and taken
 * down in reverse order of construction. Work for the radio is queued with the hub's perform() and
 * runs on the radio's own thread, so tests reach the radio through simulate() or block it with
 * holdTheRadio(). Results come back through the event loop, which is why most effects are waited
 * for with the QTRY macros.
 */
#include "CommanderServer.h"
#include "ControlServer.h"
#include "ItemFormat.h"
#include "RegKey.h"
#include "RegistryStore.h"
#include "RigHub.h"
#include "RigItemClient.h"
#include "RigQueue.h"
#include "SequenceStore.h"
#include "ServiceNames.h"
#include "SimulatedRadio.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QTest>
#include <atomic>
#include <cmath>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace ServiceNames;

// The server with its simulated radio, against Vandrel's client components.
class TestRigServer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void servesTheItemsVandrelBinds();
    void adviseLinksCarryOnlyChanges();
    void executeRunsTheSequenceOnTheRadio();
    void badExecuteIsIgnored_data();
    void badExecuteIsIgnored();
    void badSequenceLeavesTheRadioAlone_data();
    void badSequenceLeavesTheRadioAlone();
    void lostRadioIsShownAndComesBack();
    void secondServerIsRefused();
    void controlSocket_data();
    void controlSocket();
    void itemsFollowTheKnob();
    void knobAndBusOverTheControlSocket_data();
    void knobAndBusOverTheControlSocket();
    void aClientsBacklogLeavesWithIt();
    void workGivenUpNeverRuns_data();
    void workGivenUpNeverRuns();
    void aControlClientThatReadsNoAnswersIsDropped();

private:
    void simulate(const std::function<void(SimulatedRadio&)>& change);
    // Keeps the radio's thread busy from when this returns until the flag is set (5 s at most).
    std::shared_ptr<std::atomic<bool>> holdTheRadio();
    QByteArray controlAnswer(const QByteArray& request);

    // Declared in the order they are built, so that they are also destroyed in the right order,
    // the server first.
    std::unique_ptr<TestEnvironment> m_environment;
    std::unique_ptr<RigHub> m_hub;
    std::unique_ptr<CommanderServer> m_server;
};

void TestRigServer::init()
{
    m_environment = std::make_unique<TestEnvironment>();
    // Set before anything starts that might read the locale, since the tests compare numbers and
    // messages as text.
    qputenv("LC_ALL", "C");
    RadioSettings settings;
    settings.seed = 7;
    settings.pollMs = 20;
    m_hub = std::make_unique<RigHub>(settings);
    // The tests reach this same store through currentUser() when they plant steps. Once the server
    // is serving, it also holds the examples of a fresh install, which the execute tests run by
    // their index.
    m_server = std::make_unique<CommanderServer>(*m_hub, RegistryStore::currentUser());
    QCOMPARE(m_server->start(), CommanderServer::Start::Serving);
    m_hub->start();
    simulate([](SimulatedRadio& radio) { radio.holdStrength(0); });
    // The first reading (S-meter faded) may come before the hold: wait for the held one.
    QTRY_VERIFY(m_hub->state() && m_hub->state()->strengthDb == 0);
}

void TestRigServer::cleanup()
{
    // The server was built on the hub, so it has to go before it.
    m_server.reset();
    m_hub.reset();
    m_environment.reset();
}

// Runs the change on the radio's thread and turns the event loop until it is done. On return the
// action has run, but no poll need have seen its effect yet, so callers still wait for the items.
// It does not need an open radio: lostRadioIsShownAndComesBack() uses it to switch a radio that is
// off back on.
void TestRigServer::simulate(const std::function<void(SimulatedRadio&)>& change)
{
    bool done = false;
    RigWork work;
    work.needsOpen = false;
    // The action carries its own copy of the change, while the callback writes to a local of this
    // function.
    work.action = [change](Radio& radio) { change(dynamic_cast<SimulatedRadio&>(radio)); };
    work.done = [&done](const QString&) { done = true; };
    m_hub->perform(std::move(work));
    QTRY_VERIFY(done);
}

void TestRigServer::servesTheItemsVandrelBinds()
{
    RigItemClient freq(uiTopic, freqItem);
    RigItemClient mode(serverTopic, modeItem);
    RigItemClient sMeter(serverTopic, sMeterItem);
    RigItemClient sMeterString(serverTopic, sMeterStringItem);
    RigItemClient command(serverTopic, commandItem);

    QVERIFY(freq.isOpen() && mode.isOpen() && sMeter.isOpen() && sMeterString.isOpen());
    QVERIFY(command.isOpen());
    // Compared without waiting: init() has already seen a state, so a new client must get current
    // values with its first text.
    QCOMPARE(freq.text(), QStringLiteral("14.074000"));
    QCOMPARE(mode.text(), QStringLiteral("USB"));
    QCOMPARE(sMeter.text(), QStringLiteral("0.3594")); // S9: bar position 92, segment 9
    QCOMPARE(sMeterString.text(), QStringLiteral("S9"));
    QCOMPARE(command.text(), QStringLiteral("Ready"));
}

// Counts the notices as well as comparing texts. Two clients on the frequency show that each link
// is told of a change.
void TestRigServer::adviseLinksCarryOnlyChanges()
{
    RigItemClient first(uiTopic, freqItem);
    RigItemClient second(uiTopic, freqItem);
    RigItemClient sMeter(serverTopic, sMeterItem);
    RigItemClient sMeterString(serverTopic, sMeterStringItem);

    simulate([](SimulatedRadio& radio) { radio.setFrequency(7074000); });
    QTRY_COMPARE(first.text(), QStringLiteral("7.074000"));
    QTRY_COMPARE(second.text(), QStringLiteral("7.074000"));

    // A value set by hand stays until its own reading changes, not at any other change.
    m_server->dde().setValue(uiTopic, freqItem, "1.000000");
    QTRY_COMPARE(second.text(), QStringLiteral("1.000000"));
    // Only the S-meter changes here. A server that rewrote all items at each change would put
    // 7.074000 back over the value set by hand.
    simulate([](SimulatedRadio& radio) { radio.holdStrength(20); });
    QTRY_COMPARE(sMeter.text(), QStringLiteral("0.5729"));
    QTRY_COMPARE(sMeterString.text(), QStringLiteral("S9+20"));
    // Many polls later: one notice for each change, none for unchanged values.
    QCOMPARE(first.text(), QStringLiteral("1.000000"));
    // The two changes are 7.074000 and 1.000000; the 14.074000 received on connecting is not
    // counted.
    QCOMPARE(first.changes(), 2);
    QCOMPARE(second.changes(), 2);
    QCOMPARE(sMeter.changes(), 1);
}

void TestRigServer::executeRunsTheSequenceOnTheRadio()
{
    RigItemClient freq(uiTopic, freqItem);
    RigItemClient mode(serverTopic, modeItem);
    RigItemClient command(serverTopic, commandItem);
    QSignalSpy finished(m_server.get(), &CommanderServer::sequenceFinished);

    // Sequence 7 of a fresh install: SSB on 40 m.
    QVERIFY(command.conv().ExecuteMacro("000seqindex7", false));
    // The signal carries the index and an error text, which is empty when the sequence ran. The
    // items follow with a later reading, so they are waited for separately.
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished.first(), QVariantList({7, QString()}));
    QTRY_COMPARE(freq.text(), QStringLiteral("7.100000"));
    QTRY_COMPARE(mode.text(), QStringLiteral("LSB"));
}

void TestRigServer::badExecuteIsIgnored_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::newRow("no index") << QByteArray("000seqindex");
    QTest::newRow("index out of range") << QByteArray("000seqindex99");
    QTest::newRow("negative index") << QByteArray("000seqindex-1");
    // A conversion that stopped at the letter would run sequence 1.
    QTest::newRow("trailing letter") << QByteArray("000seqindex1x");
    QTest::newRow("other text") << QByteArray("foo");
    QTest::newRow("empty") << QByteArray();
    // Far more digits than an integer holds: the conversion must fail, not wrap round to some
    // valid index.
    QTest::newRow("huge") << QByteArray("000seqindex") + QByteArray(60000, '1');
    // A command ends at its first NUL, as DDE text does.
    QTest::newRow("NUL before the index") << QByteArray("000seqindex\0"
                                                        "1",
                                                        13);
    // The literal is split because \0 directly before the digits would be read as one longer octal
    // escape. The length of 13 is the NUL and the 12 characters behind it.
    QTest::newRow("NUL first") << QByteArray("\0"
                                             "000seqindex1",
                                             13);
    QTest::newRow("control bytes") << QByteArray("000seqindex\x01\x1b[2J");
}

// Nothing announces that a command was ignored, so a valid one is sent behind it. When sequence 2
// finishes and is the first and only one reported, the bad command has been passed over without a
// trace.
void TestRigServer::badExecuteIsIgnored()
{
    QFETCH(QByteArray, command);
    RigItemClient client(serverTopic, commandItem);
    RigItemClient freq(uiTopic, freqItem);
    QSignalSpy finished(m_server.get(), &CommanderServer::sequenceFinished);

    // The conversation acknowledges even a bad command with true; whether it means anything is
    // decided by the server afterwards.
    QVERIFY(client.conv().ExecuteMacro(command, false));
    QVERIFY(client.conv().ExecuteMacro("000seqindex2", false));
    // The good command behind it runs, and only that one.
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished.first(), QVariantList({2, QString()}));
    QTRY_COMPARE(freq.text(), QStringLiteral("3.573000"));
    QVERIFY(client.isOpen());
}

void TestRigServer::badSequenceLeavesTheRadioAlone_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QByteArray>("steps"); // stored as REG_SZ; empty: not stored
    QTest::addColumn<QString>("error");
    QTest::newRow("no steps stored")
        << 12 << QByteArray() << "sequence 12 has no steps (SequenceSteps_12)";
    // The first step is valid on purpose: a server that ran steps as it parsed them would have
    // tuned to 7 MHz before it met the bad mode.
    QTest::newRow("bad second step")
        << 3 << QByteArray("F 7000000;M LOUD") << "step 2: unknown mode: LOUD";
}

void TestRigServer::badSequenceLeavesTheRadioAlone()
{
    QFETCH(int, index);
    QFETCH(QByteArray, steps);
    QFETCH(QString, error);
    // Replaces the steps of the seeded example with this index, in the store the server reads.
    if (!steps.isEmpty()) {
        RegKey key;
        QCOMPARE(
            RegistryStore::currentUser().openKey(SequenceStore::keyPath, RegAccess::AllAccess, key),
            RegStatus::Success);
        QCOMPARE(key.setValue(QStringLiteral("SequenceSteps_") + QString::number(index),
                              RegType::Sz, steps),
                 RegStatus::Success);
    }
    RigItemClient client(serverTopic, commandItem);
    QSignalSpy finished(m_server.get(), &CommanderServer::sequenceFinished);

    QVERIFY(client.conv().ExecuteMacro("000seqindex" + QByteArray::number(index), false));
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished.first(), QVariantList({index, error}));
    RigItemClient freq(uiTopic, freqItem);
    QCOMPARE(freq.text(), QStringLiteral("14.074000"));
}

void TestRigServer::lostRadioIsShownAndComesBack()
{
    RigItemClient freq(uiTopic, freqItem);
    RigItemClient mode(serverTopic, modeItem);
    RigItemClient sMeter(serverTopic, sMeterItem);
    RigItemClient sMeterString(serverTopic, sMeterStringItem);
    QSignalSpy finished(m_server.get(), &CommanderServer::sequenceFinished);

    simulate([](SimulatedRadio& radio) { radio.setPowered(false); });
    QTRY_COMPARE(mode.text(), CommanderServer::noRadioText);
    QTRY_COMPARE(sMeterString.text(), CommanderServer::noRadioText);
    QTRY_COMPARE(sMeter.text(), QStringLiteral("0"));
    // The frequency keeps its last value while the other items show the loss. It is read after
    // those three have changed, when the loss is known to have reached the items.
    QCOMPARE(freq.text(), QStringLiteral("14.074000"));
    m_server->execute("000seqindex0");
    // A sequence asked for while the radio is off is reported as failed; it does not wait for the
    // radio to return.
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished.first(), QVariantList({0, QStringLiteral("no radio")}));

    simulate([](SimulatedRadio& radio) { radio.setPowered(true); });
    QTRY_COMPARE(mode.text(), QStringLiteral("USB"));
    QTRY_COMPARE(sMeterString.text(), QStringLiteral("S9"));
    QTRY_COMPARE(sMeter.text(), QStringLiteral("0.3594"));
}

void TestRigServer::secondServerIsRefused()
{
    // This hub is never started: the second server has to be refused before it needs a radio.
    RigHub secondHub(RadioSettings{});
    CommanderServer second(secondHub, RegistryStore::currentUser());
    QCOMPARE(second.start(), CommanderServer::Start::AlreadyServed);
    // The refused start must not disturb the first server, which still answers for the item.
    RigItemClient freq(uiTopic, freqItem);
    QCOMPARE(freq.text(), QStringLiteral("14.074000"));
}

void TestRigServer::controlSocket_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("item"); // DDEServer item to check afterwards, if any
    QTest::addColumn<QString>("value");

    QTest::newRow("mode") << QByteArray(R"(["mode","CW","500"])")
                          << QByteArray(R"({"ok":true,"text":""})") << modeItem << "CW";
    QTest::newRow("bad mode") << QByteArray(R"(["mode","LOUD"])")
                              << QByteArray(R"({"ok":false,"text":"unknown mode: LOUD"})")
                              << modeItem << "USB";
    // An S unit is 6 dB, so 24 dB below S9 is four units down: S5.
    QTest::newRow("S-meter") << QByteArray(R"(["smeter","-24"])")
                             << QByteArray(R"({"ok":true,"text":""})") << sMeterStringItem << "S5";
    QTest::newRow("item") << QByteArray(R"(["item","DDEServer","RadioSMeterString","S1"])")
                          << QByteArray(R"({"ok":true,"text":""})") << sMeterStringItem << "S1";
    QTest::newRow("steps") << QByteArray(R"(["steps","F 7074000","M LSB"])")
                           << QByteArray(R"({"ok":true,"text":""})") << modeItem << "LSB";
    // The steps are parsed together here too, so the error names step 2 and the mode remains USB.
    QTest::newRow("bad steps") << QByteArray(R"(["steps","F 7074000","M LOUD"])")
                               << QByteArray(R"({"ok":false,"text":"step 2: unknown mode: LOUD"})")
                               << modeItem << "USB";
    // In these raw strings \n stays a backslash and an n, which is how JSON writes a line break
    // inside a text. No conversation is counted, because the test opens its DDE client only after
    // the answer and this row opens none.
    QTest::newRow("status") << QByteArray(R"(["status"])")
                            << QByteArray(R"({"ok":true,"text":"radio: simulated transceiver\n)"
                                          R"(answers: yes\nconversations: 0"})")
                            << QString() << QString();
    // The check runs in a child process; the server's own radio serves again afterwards.
    QTest::newRow("test") << QByteArray(R"(["test","radio=hamlib","model=1"])")
                          << QByteArray(R"({"ok":true,"text":"145.000000 MHz FM"})") << modeItem
                          << "USB";
    QTest::newRow("test without value")
        << QByteArray(R"(["test","model"])")
        << QByteArray(R"({"ok":false,"text":"test takes KEY=VALUE settings: model"})") << QString()
        << QString();
    QTest::newRow("wrong argument count")
        << QByteArray(R"(["freq"])")
        << QByteArray(R"({"ok":false,"text":"usage: freq HZ: tune the radio"})") << QString()
        << QString();
    QTest::newRow("unknown command")
        << QByteArray(R"(["reboot"])")
        << QByteArray(R"({"ok":false,"text":"unknown command (try help): reboot"})") << QString()
        << QString();
    QTest::newRow("not JSON")
        << QByteArray("freq 7074000")
        << QByteArray(R"({"ok":false,"text":"a request is a JSON array of strings"})") << QString()
        << QString();
    QTest::newRow("not strings")
        << QByteArray(R"(["freq",7074000])")
        << QByteArray(R"({"ok":false,"text":"a request is a JSON array of strings"})") << QString()
        << QString();
}

void TestRigServer::controlSocket()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, answer);
    QFETCH(QString, item);
    QFETCH(QString, value);
    ControlServer control(*m_server, *m_hub);
    // The program that the "test" request starts as its child process.
    control.setTestProgram(QStringLiteral(CIV_COMMANDER));
    QString error;
    QVERIFY2(control.listen(&error), qPrintable(error));
    QLocalSocket socket;
    socket.connectToServer(ControlServer::socketPath(&error));
    QVERIFY(socket.waitForConnected(1000));

    socket.write(request + '\n');
    // Longer than the default wait, because the "test" request has to start a process and open a
    // radio in it before it can answer.
    QTRY_VERIFY_WITH_TIMEOUT(socket.canReadLine(), 10000);
    QCOMPARE(socket.readLine().trimmed(), answer);
    if (!item.isEmpty()) {
        RigItemClient client(serverTopic, item);
        // The answer may arrive before the new reading has reached the item, so the value is
        // waited for.
        QTRY_COMPARE(client.text(), value);
    }
}

std::shared_ptr<std::atomic<bool>> TestRigServer::holdTheRadio()
{
    // Shared with the action, which may still be looking at the flag when a failed check has
    // already ended the test.
    auto released = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> held = false;
    RigWork work;
    work.needsOpen = false;
    work.action = [&held, released](Radio&) {
        held = true;
        // The limit lets the radio's thread go on even if the test ends early and the flag is
        // never set.
        for (int ms = 0; ms < 5000 && !*released; ++ms)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    m_hub->perform(std::move(work));
    // Waits until the action is running and so no longer queued: workGivenUpNeverRuns() expects
    // the hub's waiting() to count only the work added after it.
    if (!QTest::qWaitFor([&held] { return bool(held); }))
        qWarning("the radio's thread was not held");
    return released;
}

// Sends one request to a control server of its own, and both are gone on return. Failures come
// back as plain text in place of the answer. That text is no JSON object, so the caller reads an
// empty text and a false from it, and its checks fail.
QByteArray TestRigServer::controlAnswer(const QByteArray& request)
{
    ControlServer control(*m_server, *m_hub);
    QString error;
    if (!control.listen(&error))
        return error.toUtf8();
    QLocalSocket socket;
    socket.connectToServer(ControlServer::socketPath(&error));
    if (!socket.waitForConnected(1000))
        return QByteArrayLiteral("not connected");
    socket.write(request + '\n');
    if (!QTest::qWaitFor([&socket] { return socket.canReadLine(); }))
        return QByteArrayLiteral("no answer");
    return socket.readLine().trimmed();
}

void TestRigServer::itemsFollowTheKnob()
{
    RigItemClient freq(uiTopic, freqItem);
    simulate([](SimulatedRadio& radio) { radio.turnKnob(-100, 25); });
    QTRY_VERIFY(freq.changes() >= 5);
    // What the item shows is where the knob stood: 100 Hz steps down from 14.074 MHz.
    const qint64 shown = std::llround(freq.text().toDouble() * 1e6);
    QVERIFY2(shown < 14074000 && (14074000 - shown) % 100 == 0, qPrintable(freq.text()));

    qint64 held = 0;
    // Stops the knob and reads the frequency in one action on the radio's thread, so the value
    // read is the one at which the knob came to rest and the item has to settle.
    simulate([&held](SimulatedRadio& radio) {
        radio.holdKnob();
        RadioState state;
        radio.read(RadioReading::Frequency, state);
        held = state.frequencyHz;
    });
    QTRY_COMPARE(freq.text(), ItemFormat::frequency(held));
}

void TestRigServer::knobAndBusOverTheControlSocket_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("answer"); // a pattern for the whole text
    QTest::newRow("knob")
        << QByteArray(R"(["knob","10","5"])") << true
        << R"(turning from 14074000 Hz by 10 Hz every 5 ms since \d+\.\d{3} ms .*)";
    // The pattern has to match the whole text, so an empty one accepts only an empty answer.
    QTest::newRow("knob hold") << QByteArray(R"(["knob","hold"])") << true << QString();
    QTest::newRow("knob without period")
        << QByteArray(R"(["knob","10"])") << false << "knob takes a step in Hz .*";
    // The share of the bus may be 0.0 to 49.9 % or exactly 50.0 %, and at least one frequency read
    // must have been counted. The group (.*\n)* takes in whatever lines stand between, since a dot
    // does not match a line break here.
    QTest::newRow("bus")
        << QByteArray(R"(["bus"])") << true
        << R"(bus: [\d.]+ ms busy of [\d.]+ ms \(([1-4]?\d\.\d|50\.0) %\)\n)"
           R"(frequency: [1-9]\d* reads, [\d.]+ ms each, every \d+ ms now\n(.*\n)*)"
           R"(changes reported by the radio: 0)";
}

void TestRigServer::knobAndBusOverTheControlSocket()
{
    QFETCH(QByteArray, request);
    QFETCH(bool, ok);
    QFETCH(QString, answer);
    const QJsonObject reply = QJsonDocument::fromJson(controlAnswer(request)).object();
    const QString text = reply.value(QStringLiteral("text")).toString();
    // Checked before the flag, so that a failure prints the server's own text.
    QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(answer)).match(text).hasMatch(),
             qPrintable(text));
    QCOMPARE(reply.value(QStringLiteral("ok")).toBool(), ok);
}

// Sends more commands than one client may have waiting, then disconnects. The outcomes reported by
// sequenceFinished tell which ran and which were dropped.
void TestRigServer::aClientsBacklogLeavesWithIt()
{
    RigItemClient freq(uiTopic, freqItem);
    QSignalSpy finished(m_server.get(), &CommanderServer::sequenceFinished);
    // The radio is blocked before the burst; otherwise the first commands could run at once and
    // the number dropped would vary.
    const auto released = holdTheRadio();
    {
        // A burst of clicks on the nine presets, and the client is gone. Only its newest 8
        // wait; the older are not run.
        RigItemClient command(serverTopic, commandItem);
        // The index goes through 0 to 8 twice and then 0 and 1, so the twentieth command asks for
        // sequence 1.
        for (int i = 0; i < 20; ++i)
            QVERIFY(command.conv().ExecuteMacro("000seqindex" + QByteArray::number(i % 9), false));
        // With 8 allowed to wait, 12 of the 20 are dropped. They are reported while the radio is
        // still held and the client still connected, so this is the limit at work and not the
        // disconnect.
        QTRY_COMPARE(finished.size(), 20 - RigQueue::perClient);
    }
    *released = true;
    // Its last click, sequence 1 (FT8 on 40 m), still runs; the backlog does not.
    QTRY_COMPARE(freq.text(), QStringLiteral("7.074000"));
    simulate([](SimulatedRadio&) {}); // all that waited before it has run or gone
    QList<int> ran;
    for (const QVariantList& outcome : std::as_const(finished)) {
        // An empty error text marks a sequence that ran; the dropped ones are reported with a
        // reason.
        if (outcome.at(1).toString().isEmpty())
            ran.append(outcome.at(0).toInt());
    }
    QCOMPARE(ran, QList<int>{1});
}

void TestRigServer::workGivenUpNeverRuns_data()
{
    QTest::addColumn<bool>("hangUp"); // else it waits past the time it was given
    QTest::newRow("control client hung up") << true;
    QTest::newRow("waited too long") << false;
}

// Queues a change to 7 MHz behind a blocked radio and lets it be given up in one of two ways: its
// client disconnects or its time runs out. In both cases the frequency must be unchanged after the
// radio is released.
void TestRigServer::workGivenUpNeverRuns()
{
    QFETCH(bool, hangUp);
    RigItemClient freq(uiTopic, freqItem);
    ControlServer control(*m_server, *m_hub);
    QString error;
    QVERIFY2(control.listen(&error), qPrintable(error));
    const auto released = holdTheRadio();
    // Optional, so that work not yet finished can be told from work finished with an empty error.
    std::optional<QString> outcome;
    if (hangUp) {
        QLocalSocket socket;
        socket.connectToServer(ControlServer::socketPath(&error));
        QVERIFY(socket.waitForConnected(1000));
        // Answered at once, after the frequency was queued: then the client gives up.
        socket.write(R"(["freq","7000000"])"
                     "\n"
                     R"(["help"])"
                     "\n");
        // The answer to "help" needs no radio. As the requests are read in order, it shows that
        // the frequency request has been taken in, and that is the one left waiting.
        QTRY_VERIFY(socket.canReadLine());
        QCOMPARE(m_hub->waiting(), 1);
        socket.abort();
        // The radio is released only after the queue is empty; otherwise the change could run
        // before the server noticed that the client had gone.
        QTRY_COMPARE(m_hub->waiting(), 0);
        *released = true;
    } else {
        RigWork tune;
        tune.steps = {RigStep{RigStep::Kind::Frequency, 7000000, {}, -1}};
        tune.expires = RigWork::Clock::now() + std::chrono::milliseconds(50);
        tune.done = [&outcome](const QString& why) { outcome = why; };
        m_hub->perform(std::move(tune));
        // Twice the 50 ms the work was given, so its time is over before the radio is released.
        QTest::qWait(100);
        *released = true;
        QTRY_VERIFY(outcome);
        QCOMPARE(*outcome, QStringLiteral("waited too long for the radio"));
    }
    simulate([](SimulatedRadio&) {}); // all that waited before it has run or gone
    QCOMPARE(freq.text(), QStringLiteral("14.074000"));
}

void TestRigServer::aControlClientThatReadsNoAnswersIsDropped()
{
    ControlServer control(*m_server, *m_hub);
    QString error;
    QVERIFY2(control.listen(&error), qPrintable(error));
    // A bare socket: Qt's own would read every answer into its buffer.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Zeroed here, so that a NUL follows the path copied in below.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(ControlServer::socketPath(&error));
    std::copy(path.begin(), path.end(), address.sun_path);
    // The connection succeeds as soon as it is in the listening socket's backlog; the server
    // accepts it later, when the event loop turns.
    QCOMPARE(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const QByteArray requests = QByteArray(R"(["help"])"
                                           "\n")
                                    .repeated(4000);
    // At 9 bytes a request this is 36000 bytes, which must fit the socket's buffer in one go: the
    // control server lives in this thread and reads nothing until the event loop turns again.
    QCOMPARE(::write(fd, requests.constData(), size_t(requests.size())), requests.size());

    // Its answers would pile up in the server without bound.
    pollfd hungUp{fd, POLLRDHUP, 0};
    // POLLRDHUP reports that the other end has closed. The poll itself does not wait, so the event
    // loop keeps turning between tries and the server can read, answer and finally drop the
    // client.
    QTRY_VERIFY(::poll(&hungUp, 1, 0) == 1 && (hungUp.revents & POLLRDHUP));
    ::close(fd);
}

QTEST_GUILESS_MAIN(TestRigServer)
#include "test_rigserver.moc"
