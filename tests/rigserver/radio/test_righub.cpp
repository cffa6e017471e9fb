#include "PollPlan.h"
#include "RigHub.h"
#include "RigQueue.h"
#include "SimulatedRadio.h"

#include <QTest>
#include <atomic>
#include <thread>

using namespace std::chrono_literals;
using Exchanges = std::vector<SimulatedRadio::Exchange>;

namespace
{
RadioSettings simulated(int pollMs, quint32 seed = 1)
{
    RadioSettings settings;
    settings.seed = seed;
    settings.pollMs = pollMs;
    return settings;
}

RigWork onTheRadio(const std::function<void(SimulatedRadio&)>& change, RigWork::Done done = {})
{
    RigWork work;
    work.needsOpen = false;
    work.action = [change](Radio& radio) { change(dynamic_cast<SimulatedRadio&>(radio)); };
    work.done = std::move(done);
    return work;
}

RigWork tune(const RigClient& client, qint64 hz, RigWork::Done done = {})
{
    RigWork work;
    work.client = client;
    work.steps = {RigStep{RigStep::Kind::Frequency, hz, {}, -1},
                  RigStep{RigStep::Kind::Mode, 0, QStringLiteral("USB"), 3000}};
    work.done = std::move(done);
    return work;
}

double millis(RigWork::Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// A client "1:a" and what it asked, "a".
RigWork tagged(const QString& tag, int* doneCalls)
{
    RigWork work;
    work.client = {RigClient::Kind::Dde, tag.section(u':', 0, 0).toULongLong()};
    work.what = tag.section(u':', 1);
    work.done = [doneCalls](const QString&) { ++*doneCalls; };
    return work;
}

QString tagOf(const RigWork& work)
{
    return QString::number(work.client.id) + u':' + work.what;
}
} // namespace

// The hub with the simulated transceiver: the queue the clients' work waits in, and how the
// poll thread shares the radio's bus between reads and commands.
class TestRigHub : public QObject
{
    Q_OBJECT

private slots:
    void queueBounds_data();
    void queueBounds();
    void everyExchangeKeepsItsSlot_data();
    void everyExchangeKeepsItsSlot();
    void aFloodOfCommandsLeavesTheReadsTheirPace();
    void stopDropsWhatWaits();
    void switchingRadiosWaitsForNothing();
    void aSequenceCutBySwitchingRadiosIsAnswered();

private:
    Exchanges exchanges(RigHub& hub);
    // Keeps client's share of the queue full of retunes until `until`.
    void flood(RigHub& hub, const RigClient& client, RigWork::Clock::time_point until);
};

Exchanges TestRigHub::exchanges(RigHub& hub)
{
    Exchanges log;
    bool done = false;
    hub.perform(onTheRadio([&log](SimulatedRadio& radio) { log = radio.exchanges(); },
                           [&done](const QString&) { done = true; }));
    if (!QTest::qWaitFor([&done] { return done; }))
        qWarning("the radio's bus log did not come");
    return log;
}

void TestRigHub::flood(RigHub& hub, const RigClient& client, RigWork::Clock::time_point until)
{
    auto more = std::make_shared<std::function<void(int)>>();
    *more = [&hub, client, until, weak = std::weak_ptr(more)](int i) {
        if (RigWork::Clock::now() >= until)
            return;
        hub.perform(tune(client, 7000000 + i, [weak, i](const QString&) {
            if (const auto again = weak.lock())
                (*again)(i + RigQueue::perClient);
        }));
    };
    for (int i = 0; i < RigQueue::perClient; ++i)
        (*more)(i);
    QTest::qWait(int(millis(until - RigWork::Clock::now())));
}

void TestRigHub::queueBounds_data()
{
    QTest::addColumn<QStringList>("pushed");  // client:what, in order
    QTest::addColumn<QStringList>("waiting"); // what the queue holds afterwards, in order
    QTest::addColumn<QStringList>("dropped"); // what it pushed out
    const auto ofClient = [](int client, int count, int from = 0) {
        QStringList tags;
        for (int i = from; i < from + count; ++i)
            tags.append(QStringLiteral("%1:w%2").arg(client).arg(i));
        return tags;
    };
    QStringList everyClient;
    for (int client = 1; client <= RigQueue::total / RigQueue::perClient; ++client)
        everyClient += ofClient(client, RigQueue::perClient);

    QTest::newRow("a client's oldest makes room")
        << ofClient(1, RigQueue::perClient + 1) << ofClient(1, RigQueue::perClient, 1)
        << QStringList{"1:w0"};
    QTest::newRow("a full queue refuses the newcomer")
        << everyClient + QStringList{"99:w0"} << everyClient << QStringList{"99:w0"};
    QTest::newRow("a repeat goes to the back in the place of the waiting one")
        << QStringList{"1:a", "1:b", "1:a"} << QStringList{"1:b", "1:a"} << QStringList{};
    // Each request waits for its answer: a flood of one command must not pile up answers.
    const QStringList repeats(RigQueue::mostRepeats + 1, QStringLiteral("1:a"));
    QTest::newRow("repeats beyond the most refused")
        << repeats << QStringList{"1:a"} << QStringList{"1:a"};
    QTest::newRow("another client's repeat is its own")
        << QStringList{"1:a", "2:a"} << QStringList{"1:a", "2:a"} << QStringList{};
}

void TestRigHub::queueBounds()
{
    QFETCH(QStringList, pushed);
    QFETCH(QStringList, waiting);
    QFETCH(QStringList, dropped);
    RigQueue queue;
    int doneCalls = 0;
    QStringList droppedTags;
    for (const QString& tag : std::as_const(pushed)) {
        for (RigQueue::Dropped& out : queue.push(tagged(tag, &doneCalls))) {
            droppedTags.append(tagOf(out.work));
            out.work.done(out.reason);
        }
    }
    QCOMPARE(droppedTags, dropped);
    QStringList waitingTags;
    while (std::optional<RigWork> work = queue.pop()) {
        waitingTags.append(tagOf(*work));
        work->done(QString());
    }
    QCOMPARE(waitingTags, waiting);
    // Every request is answered once, a repeat together with the one it replaced.
    QCOMPARE(doneCalls, pushed.size());
}

void TestRigHub::everyExchangeKeepsItsSlot_data()
{
    QTest::addColumn<QString>("load");
    QTest::newRow("opened and still") << "";
    QTest::newRow("knob spinning") << "knob";
    QTest::newRow("commands flooding") << "commands";
}

void TestRigHub::everyExchangeKeepsItsSlot()
{
    QFETCH(QString, load);
    RigHub hub(simulated(RadioSettings{}.pollMs));
    hub.start();
    QTRY_VERIFY(hub.state());
    if (load == QLatin1String("knob"))
        hub.perform(onTheRadio([](SimulatedRadio& radio) { radio.turnKnob(10, 1); }));
    if (load == QLatin1String("commands"))
        flood(hub, {RigClient::Kind::Dde, 1}, RigWork::Clock::now() + 1s);
    QTRY_VERIFY(exchanges(hub).size() >= 20);

    // Each exchange is followed by quiet as long as itself: the server never takes more than
    // half of the bus, over any stretch of time.
    const Exchanges log = exchanges(hub);
    for (std::size_t i = 1; i < log.size(); ++i) {
        const double gapMs = millis(log[i].start - log[i - 1].start);
        QVERIFY2(gapMs >= 2 * log[i - 1].busMs - 0.01,
                 qPrintable(QStringLiteral("exchange %1 began %2 ms after one of %3 ms")
                                .arg(i)
                                .arg(gapMs)
                                .arg(log[i - 1].busMs)));
    }
}

void TestRigHub::aFloodOfCommandsLeavesTheReadsTheirPace()
{
    const int pollMs = 100;
    RigHub hub(simulated(pollMs));
    hub.start();
    QTRY_VERIFY(hub.state());
    flood(hub, {RigClient::Kind::Dde, 1}, RigWork::Clock::now() + 1500ms);

    const Exchanges log = exchanges(hub);
    const auto isCommand = [](const SimulatedRadio::Exchange& e) { return !e.reading; };
    const auto first = std::find_if(log.begin(), log.end(), isCommand);
    const auto last = std::find_if(log.rbegin(), log.rend(), isCommand);
    QVERIFY(first != log.end());
    const RigWork::Clock::time_point from = first->start;
    const RigWork::Clock::time_point to = last->start;
    QVERIFY2(millis(to - from) > 1000, "the flood ran its commands");
    // While the commands keep coming, the S-meter and the frequency are read at least every
    // --poll-ms, the mode every 5 × --poll-ms (give or take the exchange under way and the
    // command that takes every other turn).
    const double slackMs = 50;
    for (const auto& [reading, longestMs] :
         {std::pair{RadioReading::Strength, double(pollMs)},
          std::pair{RadioReading::Frequency, double(pollMs)},
          std::pair{RadioReading::Mode, double(PollPlan::modeFactor * pollMs)}}) {
        RigWork::Clock::time_point previous = from;
        for (const SimulatedRadio::Exchange& e : log) {
            if (e.reading != reading || e.start < from)
                continue;
            QVERIFY2(millis(e.start - previous) <= longestMs + slackMs,
                     qPrintable(QStringLiteral("reading %1 unread for %2 ms")
                                    .arg(int(reading))
                                    .arg(millis(e.start - previous))));
            previous = e.start;
        }
        QVERIFY(millis(to - previous) <= longestMs + slackMs);
    }
}

void TestRigHub::stopDropsWhatWaits()
{
    RigHub hub(simulated(RadioSettings{}.pollMs));
    hub.start();
    QTRY_VERIFY(hub.state());
    std::atomic<bool> busy = false;
    hub.perform(onTheRadio([&busy](SimulatedRadio&) {
        busy = true;
        std::this_thread::sleep_for(200ms);
    }));
    QTRY_VERIFY(busy);
    int answered = 0;
    for (int client = 1; client <= 3; ++client) {
        for (int i = 0; i < 2; ++i)
            hub.perform(tune({RigClient::Kind::Dde, quint64(client)}, 7000000 + i,
                             [&answered](const QString&) { ++answered; }));
    }
    // What waits is dropped, not run, nor answered: the server is going.
    QCOMPARE(hub.stop(), 6);
    QCoreApplication::processEvents();
    QCOMPARE(answered, 0);
}

void TestRigHub::switchingRadiosWaitsForNothing()
{
    RigHub hub(simulated(RadioSettings{}.pollMs));
    hub.start();
    QTRY_VERIFY(hub.state());
    std::atomic<bool> busy = false;
    std::atomic<bool> finished = false;
    std::optional<QString> actionOutcome;
    hub.perform(onTheRadio(
        [&busy, &finished](SimulatedRadio&) {
            busy = true;
            std::this_thread::sleep_for(300ms);
            finished = true;
        },
        [&actionOutcome](const QString& error) { actionOutcome = error; }));
    QTRY_VERIFY(busy);
    std::optional<QString> outcome;
    hub.perform(tune({RigClient::Kind::Control, 1}, 7074000,
                     [&outcome](const QString& error) { outcome = error; }));

    // The old radio closes on its own thread while this one goes on serving.
    hub.setRadio(simulated(RadioSettings{}.pollMs, 9));
    QVERIFY(!finished);
    // The work that waited runs on the new radio.
    QTRY_COMPARE(outcome, QString());
    QTRY_VERIFY(hub.state() && hub.state()->frequencyHz == 7074000);
    // The action under way at the switch is answered, though the old radio is not read again.
    QTRY_COMPARE(actionOutcome, QString());
}

void TestRigHub::aSequenceCutBySwitchingRadiosIsAnswered()
{
    RigHub hub(simulated(RadioSettings{}.pollMs));
    hub.start();
    QTRY_VERIFY(hub.state());
    RigWork hops;
    hops.client = {RigClient::Kind::Control, 1};
    for (int i = 0; i < 100; ++i)
        hops.steps.append(RigStep{RigStep::Kind::Frequency, 7000000 + i, {}, -1});
    std::optional<QString> outcome;
    hops.done = [&outcome](const QString& error) { outcome = error; };
    hub.perform(std::move(hops));
    QTRY_VERIFY(hub.state() && hub.state()->frequencyHz >= 7000000 &&
                hub.state()->frequencyHz < 7000100);

    hub.setRadio(simulated(RadioSettings{}.pollMs, 9));
    // Its requester hears that it did not run to its end, rather than waiting in vain.
    QTRY_VERIFY(outcome);
    QVERIFY2(outcome->contains(QStringLiteral("cut short")), qPrintable(*outcome));
}

QTEST_GUILESS_MAIN(TestRigHub)
#include "test_righub.moc"
