#include "CivTransceiver.h"
#include "CommanderServer.h"
#include "HamlibRadio.h"
#include "ItemFormat.h"
#include "RadioThread.h"
#include "RegistryStore.h"
#include "RigHub.h"
#include "RigItemClient.h"
#include "RigQueue.h"
#include "ServiceNames.h"
#include "TestEnvironment.h"

#include <QTest>
#include <cmath>
#include <mutex>

using namespace ServiceNames;

namespace
{
constexpr int kIc7300 = 3073; // hamlib's model number

// What a radio reported by itself, collected from hamlib's reader thread.
class Reports
{
public:
    Radio::Announce sink()
    {
        return [this](const RadioAnnouncement& change) {
            const std::lock_guard lock(m_mutex);
            if (change.frequencyHz)
                m_lastHz = *change.frequencyHz;
            if (change.mode)
                m_lastMode = *change.mode;
        };
    }
    qint64 lastHz() const
    {
        const std::lock_guard lock(m_mutex);
        return m_lastHz;
    }
    QString lastMode() const
    {
        const std::lock_guard lock(m_mutex);
        return m_lastMode;
    }

private:
    mutable std::mutex m_mutex;
    qint64 m_lastHz = 0;
    QString m_lastMode;
};
} // namespace

// The hamlib path to a radio on a serial line: hamlib's IC-7300 backend talking CI-V to an
// emulated transceiver on a pseudo-terminal at 19200 baud.
class TestRigTransceive : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void readsAndSetsThroughTheCivBackend();
    void reportsArriveWithoutARead();
    void itemsFollowTheRadio_data();
    void itemsFollowTheRadio();
    void aReportReachesTheItemWithoutARead();
    void aSpinNeverStepsBack();
    void radioLostAndRegained();

private:
    std::unique_ptr<HamlibRadio> makeRadio() const;
    void startServer(int pollMs = RadioSettings{}.pollMs);
    PollFigures pollFigures() const;

    std::unique_ptr<TestEnvironment> m_environment;
    std::unique_ptr<CivTransceiver> m_transceiver;
    std::unique_ptr<RigHub> m_hub;
    std::unique_ptr<CommanderServer> m_server;
};

void TestRigTransceive::init()
{
    m_environment = std::make_unique<TestEnvironment>();
    m_transceiver = std::make_unique<CivTransceiver>();
    QVERIFY2(m_transceiver->start(), qPrintable(m_transceiver->errorString()));
}

void TestRigTransceive::cleanup()
{
    m_server.reset();
    m_hub.reset();
    m_transceiver.reset();
    m_environment.reset();
}

std::unique_ptr<HamlibRadio> TestRigTransceive::makeRadio() const
{
    return std::make_unique<HamlibRadio>(kIc7300, m_transceiver->device(), m_transceiver->baud());
}

void TestRigTransceive::startServer(int pollMs)
{
    RadioSettings settings;
    settings.kind = RadioSettings::Kind::Hamlib;
    settings.model = kIc7300;
    settings.device = m_transceiver->device();
    settings.speed = m_transceiver->baud();
    settings.pollMs = pollMs;
    m_hub = std::make_unique<RigHub>(settings);
    m_server = std::make_unique<CommanderServer>(*m_hub, RegistryStore::currentUser());
    QCOMPARE(m_server->start(), CommanderServer::Start::Serving);
    m_hub->start();
}

PollFigures TestRigTransceive::pollFigures() const
{
    auto figures = std::make_shared<std::optional<PollFigures>>();
    m_hub->figures([figures](const PollFigures& result) { *figures = result; });
    return QTest::qWaitFor([figures] { return figures->has_value(); }) ? **figures : PollFigures{};
}

void TestRigTransceive::readsAndSetsThroughTheCivBackend()
{
    m_transceiver->setMeter(120); // S9
    const std::unique_ptr<HamlibRadio> radio = makeRadio();
    radio->open();
    const RadioState start = radio->readAll();
    QCOMPARE(start.frequencyHz, 14074000);
    QCOMPARE(start.mode, QStringLiteral("USB"));
    QCOMPARE(start.strengthDb, 0);

    radio->setFrequency(7030000);
    QCOMPARE(m_transceiver->frequencyHz(), 7030000);
    radio->setMode(QStringLiteral("CW"), 0);
    radio->setMode(QStringLiteral("PKTUSB"), -1);
    const RadioState tuned = radio->readAll();
    QCOMPARE(tuned.frequencyHz, 7030000);
    QCOMPARE(tuned.mode, QStringLiteral("PKTUSB"));
}

void TestRigTransceive::reportsArriveWithoutARead()
{
    Reports reports;
    const std::unique_ptr<HamlibRadio> radio = makeRadio();
    radio->setAnnounce(reports.sink());
    radio->open();
    const int reads = m_transceiver->frequencyReads();
    m_transceiver->tune(14075000);
    QTRY_COMPARE(reports.lastHz(), 14075000);
    m_transceiver->setMode(CivRadio::Cw);
    QTRY_COMPARE(reports.lastMode(), QStringLiteral("CW"));
    QCOMPARE(m_transceiver->frequencyReads(), reads);

    // From a report on, hamlib answers reads from the reports: nothing passes the radio's bus,
    // and nothing is charged to it.
    RadioState state;
    QCOMPARE(radio->read(RadioReading::Frequency, state), 0.0);
    QCOMPARE(state.frequencyHz, 14075000);
    QCOMPARE(radio->read(RadioReading::Mode, state), 0.0);
    QCOMPARE(state.mode, QStringLiteral("CW"));
    QCOMPARE(m_transceiver->frequencyReads(), reads);
    // The S-meter is always asked, and charged its frames at the line's speed.
    QCOMPARE(radio->read(RadioReading::Strength, state),
             BusModel(BusModel::Protocol::HamlibIcom, m_transceiver->baud())
                 .busMs(RadioReading::Strength));
}

void TestRigTransceive::itemsFollowTheRadio_data()
{
    QTest::addColumn<bool>("transceive");
    QTest::newRow("reports and reads") << true;
    QTest::newRow("reads alone (transceive off)") << false;
}

void TestRigTransceive::itemsFollowTheRadio()
{
    QFETCH(bool, transceive);
    m_transceiver->setTransceive(transceive);
    m_transceiver->setMeter(120); // S9
    startServer();
    RigItemClient freq(uiTopic, freqItem);
    RigItemClient mode(serverTopic, modeItem);
    RigItemClient sMeterString(serverTopic, sMeterStringItem);
    QList<qint64> shown; // each frequency the client was shown, in order
    QObject::connect(&freq.item(), &TDdeClientItem::OnChange, [&shown](TDdeClientItem* item) {
        const qint64 hz = std::llround(item->Text().toDouble() * 1e6);
        if (shown.isEmpty() || shown.back() != hz)
            shown.append(hz);
    });
    QTRY_COMPARE(freq.text(), QStringLiteral("14.074000"));
    QTRY_COMPARE(mode.text(), QStringLiteral("USB"));
    QTRY_COMPARE(sMeterString.text(), QStringLiteral("S9"));

    // The knob spins upwards: reports and reads cross each other, and what the client is
    // shown never goes back to an older value.
    m_transceiver->turnKnob(10, 1);
    QTRY_VERIFY_WITH_TIMEOUT(shown.size() > 60, 20000);
    m_transceiver->holdKnob();
    QTRY_COMPARE(freq.text(), ItemFormat::frequency(m_transceiver->frequencyHz()));
    for (qsizetype i = 1; i < shown.size(); ++i)
        QVERIFY2(shown[i] > shown[i - 1],
                 qPrintable(QStringLiteral("%1 after %2").arg(shown[i]).arg(shown[i - 1])));
    m_transceiver->setMode(CivRadio::Cw);
    QTRY_COMPARE(mode.text(), QStringLiteral("CW"));
    QCOMPARE(pollFigures().announcements > 0, transceive);
}

void TestRigTransceive::aReportReachesTheItemWithoutARead()
{
    // At this bound the mode is read at the open and then every 5 minutes.
    startServer(60000);
    RigItemClient mode(serverTopic, modeItem);
    QTRY_COMPARE(mode.text(), QStringLiteral("USB"));
    const int reads = m_transceiver->modeReads();
    m_transceiver->setMode(CivRadio::Fm);
    QTRY_COMPARE(mode.text(), QStringLiteral("FM"));
    QCOMPARE(m_transceiver->modeReads(), reads);
}

void TestRigTransceive::aSpinNeverStepsBack()
{
    // Reports and reads cross each other while the knob spins upwards; what the poll thread
    // publishes never goes back to an older value. Watched where it is published: a value
    // replaced within milliseconds may never reach an item's client.
    QList<qint64> published;
    QObject receiver;
    RadioThread thread(makeRadio(), RadioSettings{}.pollMs, std::make_shared<RigQueue>());
    connect(&thread, &RadioThread::stateChanged, &receiver, [&published](const RadioState& state) {
        if (published.isEmpty() || published.back() != state.frequencyHz)
            published.append(state.frequencyHz);
    });
    thread.start();
    QTRY_VERIFY(!published.isEmpty());
    m_transceiver->turnKnob(10, 1);
    QTRY_VERIFY_WITH_TIMEOUT(published.size() > 100, 20000);
    m_transceiver->holdKnob();
    for (qsizetype i = 1; i < published.size(); ++i)
        QVERIFY2(published[i] > published[i - 1],
                 qPrintable(QStringLiteral("%1 after %2").arg(published[i]).arg(published[i - 1])));
}

void TestRigTransceive::radioLostAndRegained()
{
    startServer();
    RigItemClient freq(uiTopic, freqItem);
    RigItemClient mode(serverTopic, modeItem);
    RigItemClient sMeterString(serverTopic, sMeterStringItem);
    // Lost after reports too: hamlib answers reads from its cache once the radio reported.
    m_transceiver->tune(14074100);
    m_transceiver->setMode(CivRadio::Cw);
    QTRY_COMPARE(freq.text(), QStringLiteral("14.074100"));
    QTRY_COMPARE(mode.text(), QStringLiteral("CW"));

    m_transceiver->setAnswering(false);
    // hamlib waits a second for each answer and tries four times.
    QTRY_COMPARE_WITH_TIMEOUT(mode.text(), CommanderServer::noRadioText, 30000);
    QCOMPARE(sMeterString.text(), CommanderServer::noRadioText);
    QCOMPARE(freq.text(), QStringLiteral("14.074100"));

    m_transceiver->tune(3573000);
    m_transceiver->setAnswering(true);
    QTRY_COMPARE_WITH_TIMEOUT(mode.text(), QStringLiteral("CW"), 30000);
    QTRY_COMPARE(freq.text(), QStringLiteral("3.573000"));
    QVERIFY(sMeterString.text().startsWith(u'S'));
}

QTEST_GUILESS_MAIN(TestRigTransceive)
#include "test_rigtransceive.moc"
