/*
 * Runs HamlibRadio against hamlib's dummy rig, first directly and then as a whole chain: a rigctld
 * process, a RigHub that polls it, a CommanderServer on top, and RigItemClient objects that read
 * the items as text. Changes are made behind the server's back with rigctl, or through the server
 * by a macro, and the tests wait until the items follow. Other tests cover failed opens, the bus
 * time charged for polling, and a rigctld that stops and returns. A test that needs rigctld starts
 * it itself before calling startServer().
 */
#include "BusBudget.h"
#include "CommanderError.h"
#include "CommanderServer.h"
#include "DelayingProxy.h"
#include "HamlibRadio.h"
#include "ItemFormat.h"
#include "RegistryStore.h"
#include "RigHub.h"
#include "RigItemClient.h"
#include "RigctldProcess.h"
#include "ServiceNames.h"
#include "TestEnvironment.h"

#include <QTest>

using namespace ServiceNames;

#if defined(__SANITIZE_ADDRESS__)
// hamlib 4.5.4 loses what a NET rigctl rig has parsed when its open fails halfway, as it does
// against a rigctld that is still starting; rig_cleanup cannot free it. Its frames carry no
// symbols here, so the library is named.
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer matches the pattern against the frames of the allocation, module names
    // included, so this covers every leak whose stack passes through the library, in the whole
    // test program.
    return "leak:libhamlib.so\n";
}
#endif

// The hamlib path: hamlib's dummy rig directly, and through a rigctld on 127.0.0.1.
class TestRigHamlib : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void dummyRigDirectly();
    void unreachableRadio_data();
    void unreachableRadio();
    void rigctldChangesReachTheItems();
    void anotherClientsChangesAtTheDefaultPace();
    void aSlowNetworkIsNotTheRadiosBus();
    void radioLostAndRegained();

private:
    // An empty device means the address of m_rigctld. The 50 ms default keeps the waits short;
    // tests about pacing pass the default of RadioSettings instead.
    void startServer(int pollMs = 50, const QString& device = QString());
    PollFigures pollFigures() const;

    // Declared in the order they are built, each relying on those above it; cleanup() takes them
    // down in reverse.
    std::unique_ptr<TestEnvironment> m_environment;
    std::unique_ptr<RigctldProcess> m_rigctld;
    std::unique_ptr<RigHub> m_hub;
    std::unique_ptr<CommanderServer> m_server;
};

void TestRigHamlib::init()
{
    // QtTest calls init() before each test function and each data row, so no state carries over.
    // The rigctld object is only created here: its address can be used, but nothing listens until
    // start().
    m_environment = std::make_unique<TestEnvironment>();
    m_rigctld = std::make_unique<RigctldProcess>();
}

void TestRigHamlib::cleanup()
{
    // The server was built on *m_hub, so it has to go first. Tests that never call startServer()
    // leave both pointers null, and reset() then does nothing.
    m_server.reset();
    m_hub.reset();
    m_rigctld.reset();
    m_environment.reset();
}

void TestRigHamlib::startServer(int pollMs, const QString& device)
{
    RadioSettings settings;
    settings.kind = RadioSettings::Kind::Hamlib;
    // Model 2 is hamlib's NET rigctl, which talks to a rigctld over TCP.
    settings.model = 2;
    settings.device = device.isEmpty() ? m_rigctld->address() : device;
    settings.pollMs = pollMs;
    m_hub = std::make_unique<RigHub>(settings);
    m_server = std::make_unique<CommanderServer>(*m_hub, RegistryStore::currentUser());
    QCOMPARE(m_server->start(), CommanderServer::Start::Serving);
    // Polling begins only once the server is serving.
    m_hub->start();
}

PollFigures TestRigHamlib::pollFigures() const
{
    auto figures = std::make_shared<std::optional<PollFigures>>();
    // The answer comes through a callback, possibly after the wait below has timed out and this
    // method has returned. The shared pointer keeps the result alive for such a late call, where a
    // captured local would be gone. A timeout yields a default PollFigures.
    m_hub->figures([figures](const PollFigures& result) { *figures = result; });
    return QTest::qWaitFor([figures] { return figures->has_value(); }) ? **figures : PollFigures{};
}

void TestRigHamlib::dummyRigDirectly()
{
    // Model 1 is hamlib's built-in dummy, which needs no device.
    HamlibRadio radio(1, QString(), 0);
    radio.open();
    QVERIFY(radio.isOpen());
    const RadioState start = radio.readAll();
    QCOMPARE(start.frequencyHz, 145000000);
    QCOMPARE(start.mode, QStringLiteral("FM"));
    // Only a range is checked; hamlib gives the strength in dB relative to S9.
    QVERIFY(start.strengthDb >= -60 && start.strengthDb <= 60);

    radio.apply(RigStep{RigStep::Kind::Frequency, 7074000, {}, -1});
    radio.apply(RigStep{RigStep::Kind::Mode, 0, QStringLiteral("PKTUSB"), 3000});
    const RadioState tuned = radio.readAll();
    QCOMPARE(tuned.frequencyHz, 7074000);
    QCOMPARE(tuned.mode, QStringLiteral("PKTUSB"));

    QVERIFY_THROWS_EXCEPTION(CommanderError, radio.setMode(QStringLiteral("LOUD"), -1));
    // The dummy rig has no bus to share: its exchanges cost nothing.
    RadioState state;
    QCOMPARE(radio.read(RadioReading::Frequency, state), 0.0);
    radio.close();
    // A closed radio must throw rather than return old values.
    QVERIFY_THROWS_EXCEPTION(CommanderError, radio.readAll());
}

void TestRigHamlib::unreachableRadio_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<bool>("useRigctldAddress"); // its port, with no rigctld behind it
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown model") << 999999 << false << "hamlib knows no model 999999";
    QTest::newRow("nobody listening") << 2 << true << "opening hamlib model 2";
}

void TestRigHamlib::unreachableRadio()
{
    QFETCH(int, model);
    QFETCH(bool, useRigctldAddress);
    QFETCH(QString, message);
    HamlibRadio radio(model, useRigctldAddress ? m_rigctld->address() : QString(), 0);
    try {
        // QFAIL returns from the test, so the isOpen() check below is reached only after open()
        // has thrown.
        radio.open();
        QFAIL("opened");
    } catch (const CommanderError& error) {
        // Only the start of the message is compared; what follows it is shown if the check fails.
        QVERIFY2(error.message().startsWith(message), qPrintable(error.message()));
    }
    QVERIFY(!radio.isOpen());
}

void TestRigHamlib::rigctldChangesReachTheItems()
{
    QVERIFY(m_rigctld->start());
    startServer();
    RigItemClient freq(uiTopic, freqItem);
    RigItemClient mode(serverTopic, modeItem);
    RigItemClient command(serverTopic, commandItem);
    // Waiting for the first value makes sure the next one comes from a change and not from the
    // initial read.
    QTRY_COMPARE(freq.text(), QStringLiteral("145.000000"));

    // Sent to rigctld directly, so the server can learn of it only by polling.
    QVERIFY(m_rigctld->rigctl({QStringLiteral("F"), QStringLiteral("7074000")}));
    QTRY_COMPARE(freq.text(), QStringLiteral("7.074000"));

    // Sequence 4 of a fresh install: CW on 20 m, carried out on the radio behind rigctld.
    QVERIFY(command.conv().ExecuteMacro("000seqindex4", false));
    QTRY_COMPARE(freq.text(), QStringLiteral("14.030000"));
    QTRY_COMPARE(mode.text(), QStringLiteral("CW"));
    // Asks rigctld itself, which proves the macro reached the radio and not just the items. No
    // reply becomes an empty string and fails the comparison.
    QCOMPARE(m_rigctld->rigctl({QStringLiteral("f")}).value_or(QString()),
             QStringLiteral("14030000"));
}

void TestRigHamlib::anotherClientsChangesAtTheDefaultPace()
{
    QVERIFY(m_rigctld->start());
    startServer(RadioSettings{}.pollMs);
    RigItemClient freq(uiTopic, freqItem);
    RigItemClient mode(serverTopic, modeItem);
    QTRY_COMPARE(freq.text(), QStringLiteral("145.000000"));
    // Another program at the station retunes the radio, now and after the reads slowed down.
    for (const char* hz : {"7074000", "7074100", "14074000"}) {
        QVERIFY(m_rigctld->rigctl({QStringLiteral("F"), QLatin1String(hz)}));
        QTRY_COMPARE(freq.text(), ItemFormat::frequency(QByteArray(hz).toLongLong()));
    }
    // Passband 0 asks hamlib for the mode's normal width.
    QVERIFY(m_rigctld->rigctl({QStringLiteral("M"), QStringLiteral("CW"), QStringLiteral("0")}));
    QTRY_COMPARE(mode.text(), QStringLiteral("CW"));

    const PollFigures figures = pollFigures();
    const PollFigures::Reads& reads = figures.of(RadioReading::Frequency);
    // Four different frequencies have been shown in turn, 145.000000 and the three above, which
    // takes at least four reads.
    QVERIFY(reads.count > 3);
    // Without a cost per read the share check below would pass whatever the pace.
    QVERIFY(reads.busyMs > 0);
    QVERIFY2(figures.share() <= BusBudget::share, qPrintable(figures.text()));
    // The changes came through rigctl, so the server itself has sent no command.
    QCOMPARE(figures.commands, 0);
}

void TestRigHamlib::aSlowNetworkIsNotTheRadiosBus()
{
    QVERIFY(m_rigctld->start());
    DelayingProxy network(m_rigctld->address().section(u':', 1).toUShort(), 25);
    startServer(RadioSettings{}.pollMs, network.address());
    RigItemClient freq(uiTopic, freqItem);
    // Opening through the delay takes many slow exchanges, hence more than the usual 5 s.
    QTRY_COMPARE_WITH_TIMEOUT(freq.text(), QStringLiteral("145.000000"), 15000);
    QTRY_VERIFY(pollFigures().of(RadioReading::Frequency).count > 3);

    // Each read takes a 50 ms round trip, but the radio's bus behind rigctld carries what a
    // CI-V radio at 19200 baud would: that is what a read is charged.
    const PollFigures::Reads reads = pollFigures().of(RadioReading::Frequency);
    const double chargedMs =
        BusModel(BusModel::Protocol::Civ, 19200).busMs(RadioReading::Frequency);
    // The mean per read has to equal the model's figure; charging the elapsed time would give
    // about 50 ms instead. The tolerance only absorbs rounding in the sum.
    QVERIFY2(qAbs(reads.busyMs / reads.count - chargedMs) < 1e-6,
             qPrintable(QStringLiteral("%1 ms a read").arg(reads.busyMs / reads.count)));
}

void TestRigHamlib::radioLostAndRegained()
{
    QVERIFY(m_rigctld->start());
    startServer();
    RigItemClient freq(uiTopic, freqItem);
    RigItemClient mode(serverTopic, modeItem);
    RigItemClient sMeterString(serverTopic, sMeterStringItem);
    QTRY_COMPARE(mode.text(), QStringLiteral("FM"));
    // Moves the radio off its starting frequency, so that the 145 MHz seen after the restart can
    // only come from the new rigctld.
    QVERIFY(m_rigctld->rigctl({QStringLiteral("F"), QStringLiteral("3573000")}));
    QTRY_COMPARE(freq.text(), QStringLiteral("3.573000"));

    m_rigctld->stop();
    QTRY_COMPARE(mode.text(), CommanderServer::noRadioText);
    // Compared without a wait: once the mode shows the loss, the S-meter text must show it too.
    QCOMPARE(sMeterString.text(), CommanderServer::noRadioText);
    // Losing the radio must not close the clients' conversations with the server.
    QVERIFY(freq.isOpen());

    // The same port again: the server reopens the radio after its pause (at most 5 s).
    QVERIFY(m_rigctld->start());
    // The default wait of 5 s could run out during the pause alone.
    QTRY_COMPARE_WITH_TIMEOUT(mode.text(), QStringLiteral("FM"), 15000);
    // The restarted dummy rig begins afresh and has forgotten 3.573 MHz.
    QTRY_COMPARE(freq.text(), QStringLiteral("145.000000"));
    QVERIFY(sMeterString.text().startsWith(u'S'));
}

QTEST_GUILESS_MAIN(TestRigHamlib)
#include "test_righamlib.moc"
