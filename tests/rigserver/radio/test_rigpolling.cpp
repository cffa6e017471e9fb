#include "BusBudget.h"
#include "BusCost.h"
#include "KnobTurn.h"
#include "PollPlan.h"

#include <QTest>

using std::chrono::milliseconds;

Q_DECLARE_METATYPE(RadioReading)

// The poll pacing and the bus budget, driven with made-up times.
class TestRigPolling : public QObject
{
    Q_OBJECT

private slots:
    void civFramesAtTheBusSpeed_data();
    void civFramesAtTheBusSpeed();
    void knobStepsWithTime();
    void pacesAfterAnOpen();
    void frequencyBacksOffWhileStill_data();
    void frequencyBacksOffWhileStill();
    void aMoveSpeedsUpAtOnce_data();
    void aMoveSpeedsUpAtOnce();
    void dueReadingsComeTogetherMostOverdueFirst();
    void budgetKeepsHalfTheBus();
};

void TestRigPolling::civFramesAtTheBusSpeed_data()
{
    QTest::addColumn<RadioReading>("reading");
    QTest::addColumn<int>("baud");
    QTest::addColumn<double>("questionMs");
    QTest::addColumn<double>("busMs");
    // Ten bits a byte; a 2 ms pause of the radio before its answer.
    QTest::newRow("frequency, 19200: 6 out, 11 in")
        << RadioReading::Frequency << 19200 << 3.125 << 3.125 + 2 + 5.729167;
    QTest::newRow("mode, 19200: 6 out, 8 in")
        << RadioReading::Mode << 19200 << 3.125 << 3.125 + 2 + 4.166667;
    QTest::newRow("S-meter, 9600: 7 out, 9 in")
        << RadioReading::Strength << 9600 << 7.291667 << 7.291667 + 2 + 9.375;
}

void TestRigPolling::civFramesAtTheBusSpeed()
{
    QFETCH(RadioReading, reading);
    QFETCH(int, baud);
    QFETCH(double, questionMs);
    QFETCH(double, busMs);
    const BusCost cost = BusCost::civ(reading);
    QVERIFY(qAbs(cost.questionMs(baud) - questionMs) < 1e-3);
    QVERIFY(qAbs(cost.busMs(baud) - busMs) < 1e-3);
}

void TestRigPolling::knobStepsWithTime()
{
    const KnobTurn::Clock::time_point since{milliseconds(1000)};
    const KnobTurn up{14074000, 100, 700, since};
    QCOMPARE(up.position(since - milliseconds(5)), 14074000);
    QCOMPARE(up.position(since + milliseconds(699)), 14074000);
    QCOMPARE(up.position(since + milliseconds(700)), 14074100);
    QCOMPARE(up.position(since + milliseconds(7 * 700 + 1)), 14074700);
    const KnobTurn down{7000000, -10, 5, since};
    QCOMPARE(down.position(since + milliseconds(1000)), 7000000 - 2000);
}

void TestRigPolling::pacesAfterAnOpen()
{
    PollPlan plan(200);
    plan.restart(1000);
    QCOMPARE(plan.intervalMs(RadioReading::Frequency), PollPlan::fastestMs);
    QCOMPARE(plan.intervalMs(RadioReading::Strength), 200.0);
    QCOMPARE(plan.intervalMs(RadioReading::Mode), 1000.0);
    QCOMPARE(plan.nextDue(), 1000 + PollPlan::fastestMs);
    QVERIFY(plan.due(1019).isEmpty());
    QCOMPARE(plan.due(1020), QList<RadioReading>{RadioReading::Frequency});
    // After a command every value is read again.
    plan.dueNow(1005);
    QCOMPARE(plan.due(1005), (QList<RadioReading>{RadioReading::Frequency, RadioReading::Strength,
                                                  RadioReading::Mode}));
}

void TestRigPolling::frequencyBacksOffWhileStill_data()
{
    QTest::addColumn<int>("pollMs");
    QTest::addColumn<QList<double>>("pauses"); // frequency pauses once it has settled
    QTest::newRow("default") << 200 << QList<double>{40, 80, 160, 200, 200};
    QTest::newRow("--poll-ms 50") << 50 << QList<double>{40, 50, 50};
    QTest::newRow("--poll-ms 20: always fast") << 20 << QList<double>{20, 20};
    QTest::newRow("--poll-ms 1000") << 1000 << QList<double>{40, 80, 160, 320, 640, 1000, 1000};
}

void TestRigPolling::frequencyBacksOffWhileStill()
{
    QFETCH(int, pollMs);
    QFETCH(QList<double>, pauses);
    PollPlan plan(pollMs);
    plan.restart(0);
    const double fast = std::min(PollPlan::fastestMs, double(pollMs));
    // Still, but within the settling time after the open: fast.
    double at = 0;
    while (at + fast < PollPlan::settleMs) {
        at += fast;
        plan.done(RadioReading::Frequency, false, at);
        QCOMPARE(plan.intervalMs(RadioReading::Frequency), fast);
    }
    // Then the pause doubles at each read, up to --poll-ms and never beyond.
    for (double pause : pauses) {
        at += plan.intervalMs(RadioReading::Frequency);
        plan.done(RadioReading::Frequency, false, at);
        QCOMPARE(plan.intervalMs(RadioReading::Frequency), pause);
    }
}

void TestRigPolling::aMoveSpeedsUpAtOnce_data()
{
    QTest::addColumn<bool>("reportedByTheRadio");
    QTest::newRow("seen by a read") << false;
    QTest::newRow("reported by the radio") << true;
}

void TestRigPolling::aMoveSpeedsUpAtOnce()
{
    QFETCH(bool, reportedByTheRadio);
    PollPlan plan(200);
    plan.restart(0);
    for (double at = 0; at < 10000; at += 200) {
        plan.done(RadioReading::Frequency, false, at);
        plan.done(RadioReading::Strength, false, at);
    }
    plan.done(RadioReading::Mode, false, 9900); // next due at 10900
    QCOMPARE(plan.intervalMs(RadioReading::Frequency), 200.0);
    QVERIFY(!plan.due(10250).contains(RadioReading::Mode));

    if (reportedByTheRadio)
        plan.frequencyMoved(10050);
    else
        plan.done(RadioReading::Frequency, true, 10050);
    QCOMPARE(plan.intervalMs(RadioReading::Frequency), PollPlan::fastestMs);
    QVERIFY(plan.due(10050 + PollPlan::fastestMs).contains(RadioReading::Frequency));
    // Band and memory changes move the mode too: it is read within --poll-ms of the first
    // move after a still spell, not again at every further step.
    QVERIFY(plan.due(10250).contains(RadioReading::Mode));
    plan.done(RadioReading::Mode, false, 10250); // next due at 11250
    plan.done(RadioReading::Frequency, true, 10300);
    QVERIFY(!plan.due(10600).contains(RadioReading::Mode));
}

void TestRigPolling::dueReadingsComeTogetherMostOverdueFirst()
{
    PollPlan plan(200);
    plan.restart(0);
    plan.done(RadioReading::Frequency, false, 150); // due at 170
    plan.done(RadioReading::Mode, false, 0);        // due at 1000
    // At 200 the frequency is due since 170, the S-meter since 200.
    QCOMPARE(plan.due(200), (QList<RadioReading>{RadioReading::Frequency, RadioReading::Strength}));
    // What would fall due within its own pause and before the first one's next read comes
    // along: the frequency, read every 20 ms, falls due before the S-meter's next read.
    plan.done(RadioReading::Frequency, false, 190); // due at 210
    plan.done(RadioReading::Strength, false, 0);    // due at 200
    QCOMPARE(plan.due(200), (QList<RadioReading>{RadioReading::Strength, RadioReading::Frequency}));
    QCOMPARE(plan.nextDue(), 200.0);
    QVERIFY(plan.due(189).isEmpty());
    // Due at 390: not taken along before 370, when the next frequency read would come first.
    plan.done(RadioReading::Strength, false, 190);
    QCOMPARE(plan.due(210), QList<RadioReading>{RadioReading::Frequency});
    QCOMPARE(plan.due(369), QList<RadioReading>{RadioReading::Frequency});
    QCOMPARE(plan.due(371), (QList<RadioReading>{RadioReading::Frequency, RadioReading::Strength}));
    QVERIFY(plan.due(209).isEmpty());

    // All still, both every 200 ms, half a pause apart: the S-meter joins the frequency's
    // wake-up, and the two keep to one from then on.
    PollPlan still(200);
    still.restart(0);
    for (double at = 0; at <= 2800; at += 200)
        still.done(RadioReading::Frequency, false, at); // settled: due at 3000
    still.done(RadioReading::Strength, false, 2900);    // due at 3100
    still.done(RadioReading::Mode, false, 2900);        // due at 3900
    QCOMPARE(still.due(3000),
             (QList<RadioReading>{RadioReading::Frequency, RadioReading::Strength}));
}

void TestRigPolling::budgetKeepsHalfTheBus()
{
    BusBudget budget;
    QCOMPARE(budget.nextPoll(), 0.0);
    // Polls as early as allowed: each 11 ms exchange is followed by 11 ms of quiet.
    double at = 100;
    for (int i = 0; i < 100; ++i) {
        at = std::max(at, budget.nextPoll());
        budget.charge(at, 11);
        at += 11;
    }
    QCOMPARE(budget.nextPoll(), 100 + 100 * 22.0);
    QCOMPARE(budget.busyMs(), 1100.0);
    // Three exchanges back to back (a command and its reads) owe their quiet time together.
    const double start = budget.nextPoll();
    budget.charge(start, 5);
    budget.charge(start + 5, 11);
    budget.charge(start + 16, 11);
    QCOMPARE(budget.nextPoll(), start + 2 * 27.0);
    QVERIFY(budget.busyMs() / (budget.nextPoll() - 100) <= BusBudget::share);
}

QTEST_GUILESS_MAIN(TestRigPolling)
#include "test_rigpolling.moc"
