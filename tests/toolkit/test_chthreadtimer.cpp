/*
 * Tests a timer whose worker thread hands ticks to the GUI thread, where the handler runs once
 * messages are taken. Tests that need a tick to stay pending spin in waitForHandOver(), which runs
 * no event loop; the QTRY macros do run one and so let ticks through. The stop notice is separate
 * from the ticks: it comes on the worker when the timer is destroyed.
 */
#include "CHThreadTimer.h"
#include "ErrorBoxRecorder.h"
#include "Exception.h"

#include <QtTest>
#include <atomic>
#include <memory>
#include <thread>

namespace
{
// Waits, without taking any message, until the worker has handed a tick over.
bool waitForHandOver(const TCHThreadTimer& timer)
{
    // Five seconds bound the wait, so a worker that never hands over fails the test instead of
    // hanging it.
    QDeadlineTimer deadline(5000);
    while (!timer.isHandingOver()) {
        if (deadline.hasExpired())
            return false;
        QThread::yieldCurrentThread();
    }
    return true;
}
} // namespace

class TestCHThreadTimer : public QObject
{
    Q_OBJECT

private slots:
    void ticksOnTheGuiThreadUntilDisabled()
    {
        TCHThreadTimer timer;
        timer.setInterval(10);
        int ticks = 0;
        bool onGuiThread = true;
        timer.setOnTimer([&] {
            ++ticks;
            // Once false it stays false, so one tick on a wrong thread is enough to fail.
            onGuiThread = onGuiThread && QThread::currentThread() == qApp->thread();
        });
        QCOMPARE(timer.Enabled(), false);
        timer.setEnabled(true);
        QTRY_VERIFY(ticks >= 3);
        QVERIFY(onGuiThread);

        timer.setEnabled(false);
        const int atDisable = ticks;
        // A second timer measures the passing of several intervals without a fixed sleep.
        TCHThreadTimer witness;
        witness.setInterval(10);
        int witnessTicks = 0;
        witness.setOnTimer([&] { ++witnessTicks; });
        witness.setEnabled(true);
        QTRY_VERIFY(witnessTicks >= 5);
        QVERIFY(ticks <= atDisable + 1); // at most the tick already handed over
    }

    void enablingWhenEnabledKeepsTheRunningInterval()
    {
        // Were every enable to restart the interval, re-enabling faster than the interval
        // would starve the timer.
        TCHThreadTimer timer;
        // Twenty times the nagger's 5 ms, so many enables fall within one interval.
        timer.setInterval(100);
        int ticks = 0;
        timer.setOnTimer([&] { ++ticks; });
        timer.setEnabled(true);
        TCHThreadTimer nagger;
        nagger.setInterval(5);
        nagger.setOnTimer([&] { timer.setEnabled(true); });
        nagger.setEnabled(true);
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= 1, 5000);
    }

    void tickHandedOverStillRunsAfterDisable()
    {
        TCHThreadTimer timer;
        timer.setInterval(5);
        int ticks = 0;
        timer.setOnTimer([&] { ++ticks; });
        timer.setEnabled(true);
        // From here to setEnabled(false) no event loop runs, so the tick is still waiting when the
        // timer is disabled.
        QVERIFY(waitForHandOver(timer));
        timer.setEnabled(false);
        QTRY_COMPARE(ticks, 1);
    }

    void ticksNeverOverlap()
    {
        TCHThreadTimer timer;
        timer.setInterval(5);
        int running = 0;
        int mostAtOnce = 0;
        int ticks = 0;
        timer.setOnTimer([&] {
            // A tick let in by the nested loop below would raise this to 2 before the outer one
            // lowers it.
            ++running;
            mostAtOnce = std::max(mostAtOnce, running);
            // Take messages for several intervals inside the tick, as a modal box would.
            QEventLoop loop;
            QTimer::singleShot(40, &loop, &QEventLoop::quit);
            loop.exec();
            --running;
            ++ticks;
        });
        timer.setEnabled(true);
        QTRY_VERIFY(ticks >= 3);
        QCOMPARE(mostAtOnce, 1);
    }

    void errorsFromTheTickAreDiscarded()
    {
        ErrorBoxRecorder box;
        TCHThreadTimer timer;
        timer.setInterval(5);
        int ticks = 0;
        timer.setOnTimer([&] {
            // Counted before the throw; reaching 2 shows that the timer goes on after an error.
            ++ticks;
            throw Exception(QStringLiteral("tick failed"));
        });
        timer.setEnabled(true);
        QTRY_VERIFY(ticks >= 2);
        QVERIFY(box.texts().isEmpty());
    }

    void destructionWhileATickWaitsDoesNotDeadlock()
    {
        auto timer = std::make_unique<TCHThreadTimer>();
        timer->setInterval(5);
        // Atomic because the notice writes it from another thread than the one that reads it.
        std::atomic<bool> stopOnWorker = false;
        const auto guiThread = std::this_thread::get_id();
        int ticks = 0;
        timer->setOnTimer([&] { ++ticks; });
        timer->setOnStopTimer([&] { stopOnWorker = std::this_thread::get_id() != guiThread; });
        timer->setEnabled(true);
        QVERIFY(waitForHandOver(*timer));
        // The GUI thread takes no messages here, so the destructor must not wait for the pending
        // tick to run.
        timer.reset();
        QVERIFY(stopOnWorker);
        // Would deliver a tick that outlived the timer.
        QCoreApplication::processEvents();
        QCOMPARE(ticks, 0);
    }

    void stopNoticeOnlyAtDestruction()
    {
        std::atomic<int> stops = 0;
        {
            TCHThreadTimer timer;
            timer.setOnStopTimer([&] { ++stops; });
            timer.setEnabled(true);
            timer.setEnabled(false);
            QCOMPARE(stops.load(), 0);
        }
        QCOMPARE(stops.load(), 1);
    }
};

QTEST_MAIN(TestCHThreadTimer)
#include "test_chthreadtimer.moc"
