#include "Application.h"
#include "TerminationSignals.h"

#include <QApplication>
#include <QMessageBox>
#include <QtTest>
#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

class TestTerminationSignals : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Application::setTitle(QStringLiteral("Vandrel")); }

    void mainThreadAwayFromTheLoop_data()
    {
        QTest::addColumn<bool>("ending"); // the message loop has ended: the shut-down runs
        QTest::newRow("stuck: ends by the signal") << false;
        QTest::newRow("a shut-down that outlasts the grace time runs to its end") << true;
    }
    // First: it forks before this process has taken a stop request.
    void mainThreadAwayFromTheLoop()
    {
        QFETCH(bool, ending);
        int errors[2];
        QCOMPARE(::pipe(errors), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL); // should it outlive a failed test
            ::dup2(errors[1], STDERR_FILENO);
            TerminationSignals stopSignals(std::chrono::seconds(1));
            if (ending) {
                stopSignals.ending();
                ::raise(SIGTERM);
                ::sleep(3); // a save that waits for another program's lock
                ::_exit(0);
            }
            ::raise(SIGTERM);
            for (;;)
                ::pause(); // a main thread that never comes back to an event loop
        }
        ::close(errors[1]);
        int status = 0;
        bool ended = false;
        QTRY_VERIFY_WITH_TIMEOUT(ended || (ended = ::waitpid(child, &status, WNOHANG) == child),
                                 15000);
        QFile said;
        QVERIFY(said.open(errors[0], QIODevice::ReadOnly, QFile::AutoCloseHandle));
        if (ending) {
            QVERIFY(WIFEXITED(status));
            QCOMPARE(said.readAll(), QByteArray());
            return;
        }
        QVERIFY(WIFSIGNALED(status));
        QCOMPARE(WTERMSIG(status), SIGTERM);
        QCOMPARE(said.readAll(),
                 QByteArray("Vandrel: the main thread did not take the stop request "
                            "within 1 s; ending without the normal shut-down, "
                            "nothing saved\n"));
    }

    // Last: a taken stop request is for good.
    void stopRequestClosesTheOpenBox()
    {
        TerminationSignals stopSignals(std::chrono::seconds(1));
        bool boxOutlivedTheStop = false;
        QTimer fallback; // a box the stop failed to close would block the test for good
        fallback.setSingleShot(true);
        connect(&fallback, &QTimer::timeout, this, [&boxOutlivedTheStop] {
            boxOutlivedTheStop = true;
            QApplication::activeModalWidget()->close();
        });
        fallback.start(10000);
        QTimer::singleShot(0, this, [] { ::raise(SIGINT); });
        Application::showError(QStringLiteral("Invalid data"));
        QVERIFY(!boxOutlivedTheStop);
        QVERIFY(Application::terminated());
        QCOMPARE(::alarm(0), 0u); // taken in time: the grace alarm is off
        // From now on reports go to stderr, not into a box that would hold the exit up.
        QTest::ignoreMessage(QtWarningMsg, "Vandrel: Failed later.");
        Application::showError(QStringLiteral("Failed later"));
    }
};

QTEST_MAIN(TestTerminationSignals)
#include "test_terminationsignals.moc"
