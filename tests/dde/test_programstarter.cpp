/*
 * Checks how ProgramStarter splits a command line into words and starts the program named by the
 * first one, judging by status codes and by files that the started scripts leave behind. Tests
 * that start a script build a ScopedPath first, add a script called CI-V to it, and then pass a
 * line beginning with that name. A started script runs on its own, so its output is polled for;
 * the readiness test instead hands start a check and a time-out and lets it do the waiting.
 */
#include "ProgramStarter.h"
#include "ScopedPath.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

class TestProgramStarter : public QObject
{
    Q_OBJECT

private slots:
    void words_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("service and topic") << "CI-V Commander CIV_CommanderUI"
                                           << QStringList{"CI-V", "Commander", "CIV_CommanderUI"};
        QTest::newRow("runs of blanks") << "  a   b " << QStringList{"a", "b"};
        // Quote marks are ordinary characters: the text splits at the blank between them and each
        // half keeps its own mark.
        QTest::newRow("no quoting") << "\"a b\"" << QStringList{"\"a", "b\""};
        QTest::newRow("empty") << "" << QStringList{};
    }

    void words()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, words);
        QCOMPARE(ProgramStarter::words(line), words);
    }

    void notFound_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("no such program") << "CI-V Commander CIV_CommanderUI";
        QTest::newRow("empty line") << "";
        // A shell would run two commands here. Split at blanks, the first word is "true;touch",
        // which names no program.
        QTest::newRow("shell syntax is no program") << "true;touch x";
    }

    void notFound()
    {
        QFETCH(QString, line);
        ScopedPath path;
        QCOMPARE(ProgramStarter::start(line), ProgramStarter::kFileNotFound);
    }

    // A matching name is not enough: QFile creates CI-V without execute permission, and the result
    // is the same code as for a missing program.
    void notExecutable()
    {
        ScopedPath path;
        QFile plain(path.dir() + "/CI-V");
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        QCOMPARE(ProgramStarter::start("CI-V Commander"), ProgramStarter::kFileNotFound);
    }

    // Found on PATH and started detached with the other words as arguments, no shell involved.
    void started()
    {
        ScopedPath path;
        const QString output = path.dir() + "/arguments";
        path.addRecorder("CI-V", output);
        QCOMPARE(ProgramStarter::start("CI-V Commander  CIV_CommanderUI $HOME"),
                 ProgramStarter::kStarted);
        QTRY_COMPARE(ScopedPath::recorded(output), "Commander\nCIV_CommanderUI\n$HOME\n");
    }

    // Standard input, output and error lead to /dev/null: nothing the program says lands in
    // the terminal of the program that started it.
    void streamsLeadNowhere()
    {
        ScopedPath path;
        const QByteArray output = QFile::encodeName(path.dir() + "/streams");
        // The shell reads its own links through $$ before printf is redirected. Writing to a .part
        // file and renaming it means the polling below finds either no file or all three lines.
        path.addScript("CI-V", "fds=$(/bin/readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\n"
                               "printf '%s\\n' \"$fds\" > '" +
                                   output + ".part' && /bin/mv '" + output + ".part' '" + output +
                                   "'");
        QCOMPARE(ProgramStarter::start("CI-V Commander"), ProgramStarter::kStarted);
        QTRY_COMPARE(ScopedPath::recorded(output), "/dev/null\n/dev/null\n/dev/null\n");
    }

    void waitsUntilReady_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<bool>("ready");
        // The script lives on for a second after touching its flag, so start sees it ready while
        // it is still running.
        QTest::newRow("ready after a while")
            << QByteArray("/bin/sleep 0.3; /bin/touch \"$1\"; exec /bin/sleep 1") << 60000 << true;
        QTest::newRow("ends without getting ready") << QByteArray("exit 0") << 60000 << false;
        QTest::newRow("not ready in time") << QByteArray("exec /bin/sleep 2") << 300 << false;
    }

    // Returns once the started program is ready, has ended (not waiting out the time-out) or
    // the time-out has passed; events run meanwhile.
    void waitsUntilReady()
    {
        QFETCH(QByteArray, script);
        QFETCH(int, timeoutMs);
        QFETCH(bool, ready);
        ScopedPath path;
        path.addScript("CI-V", script);
        const QString flag = path.dir() + "/ready";
        bool starting = true;
        bool ranMeanwhile = false;
        // The timer fires only if events are processed. It copies starting, so firing after start
        // has returned would store false.
        QTimer::singleShot(0, [&] { ranMeanwhile = starting; });
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(ProgramStarter::start(
                     "CI-V " + flag, [&] { return QFile::exists(flag); }, timeoutMs),
                 ProgramStarter::kStarted);
        starting = false;
        QCOMPARE(QFile::exists(flag), ready);
        // Two rows allow 60000 ms, so finishing within 30000 ms shows that the wait ended early.
        QVERIFY(clock.elapsed() < 30000);
        QVERIFY(ranMeanwhile);
    }
};

QTEST_GUILESS_MAIN(TestProgramStarter)
#include "test_programstarter.moc"
