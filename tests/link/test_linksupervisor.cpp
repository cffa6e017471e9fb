/*
 * Tests how the link module connects, retries and recovers, by switching an in-process server on
 * and off, refusing parts of it, or letting the link start a program from PATH. Each test owns a
 * LinkFixture and reads the outcome from the status and timer labels, the retry timer and the
 * readouts. Two intervals steer the tests: 60000 ms keeps the timer from interfering, so that the
 * effect of one attempt can be examined, while a short one lets the retries run. The test of the
 * stop request must stay last, because that request cannot be taken back.
 */
#include "Application.h"
#include "DdeServiceProbe.h"
#include "LinkFixture.h"
#include "TerminationSignals.h"

#include <QtTest>
#include <unistd.h>

namespace
{
const QString kServer = QStringLiteral("DDEServer");
const QString kUi = QStringLiteral("CIV_CommanderUI");

struct LinkState {
    QString status;
    QString timer;
    bool retrying;
};

// Takes the label and the timer separately, since the label's text and the running state are not
// bound to agree: after a broken link it reads "Timer stopped" while the timer is enabled.
LinkState stateOf(TDDECommander& link)
{
    return {link.lbStatus->text(), link.lbTimer->text(), link.RetryTimer->Enabled()};
}
} // namespace

class TestLinkSupervisor : public QObject
{
    Q_OBJECT

private slots:
    void firstAttemptDecidesTheState_data()
    {
        QTest::addColumn<bool>("serverUp");
        QTest::addColumn<QByteArray>("smeter");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("timer");
        QTest::addColumn<bool>("retrying");
        QTest::newRow("server absent") << false << QByteArray() << "Not Connected"
                                       << "Timer started" << true;
        QTest::newRow("settled") << true << QByteArray("0.5") << "Connected"
                                 << "Timer stopped" << false;
        // A connection alone does not settle the link: with an empty S-meter value it counts as
        // connected and yet goes on retrying.
        QTest::newRow("waiting for an S-meter value") << true << QByteArray() << "Connected"
                                                      << "Timer started" << true;
    }
    void firstAttemptDecidesTheState()
    {
        QFETCH(bool, serverUp);
        QFETCH(QByteArray, smeter);
        QFETCH(QString, status);
        QFETCH(QString, timer);
        QFETCH(bool, retrying);
        LinkFixture f;
        if (serverUp)
            f.startServer("14.074000", "USB", smeter);
        f.createLink(60000);
        // No waiting is needed, because the first attempt has finished by the time createLink
        // returns.
        const LinkState state = stateOf(f.link());
        QCOMPARE(state.status, status);
        QCOMPARE(state.timer, timer);
        QCOMPARE(state.retrying, retrying);
        QCOMPARE(f.link().lbSmeter->text(), QString::fromLatin1(smeter));
        QVERIFY(f.errorBox.texts().isEmpty());
    }

    void retriesUntilTheServerAnswers()
    {
        LinkFixture f;
        f.createLink();
        // Without a server the readout is wholly empty, not a bare " MHz".
        QCOMPARE(f.mainFrequency.text(), QString());
        f.startServer();
        QTRY_COMPARE(f.link().lbStatus->text(), QStringLiteral("Connected"));
        QCOMPARE(f.link().lbTimer->text(), QStringLiteral("Timer stopped"));
        QCOMPARE(f.mainFrequency.text(), QStringLiteral("14.074000 MHz"));
    }

    void keepsReconnectingWhileTheSmeterIsEmpty()
    {
        LinkFixture f;
        f.startServer("14.074000", "USB", QByteArray());
        // Attached before the link is created, so that the first attempt's conversations are
        // counted too.
        QSignalSpy connects(&f.server(), &DdeServer::conversationStarted);
        f.createLink();
        // Every attempt is a full reconnect of the five conversations.
        QTRY_VERIFY(connects.count() >= 15);
        QCOMPARE(stateOf(f.link()).status, QStringLiteral("Connected"));
        f.server().setValue(kServer, QStringLiteral("RadioSMeter"), "0.25");
        QTRY_COMPARE(f.link().lbTimer->text(), QStringLiteral("Timer stopped"));
        QVERIFY(!f.link().RetryTimer->Enabled());
    }

    void serverQuitsAndReturns()
    {
        LinkFixture f;
        f.startServer();
        f.createLink(60000);
        QCOMPARE(f.mainMode.text(), QStringLiteral("USB"));
        f.stopServer();
        QTRY_COMPARE(f.link().lbStatus->text(), QStringLiteral("Link broken"));
        QVERIFY(f.link().RetryTimer->Enabled());
        // The text dates from the successful connect; the break starts the timer without touching
        // this label.
        QCOMPARE(f.link().lbTimer->text(), QStringLiteral("Timer stopped"));
        // The readouts keep their values until the next attempt.
        QCOMPARE(f.mainMode.text(), QStringLiteral("USB"));
        // Up to here the long interval held back the next attempt, which let the checks above see
        // the state between the break and the retry.
        f.link().RetryTimer->setInterval(50);
        QTRY_COMPARE(f.link().lbStatus->text(), QStringLiteral("Not Connected"));
        QCOMPARE(f.mainMode.text(), QString());
        QCOMPARE(f.mainFrequency.text(), QString());
        f.startServer("7.074000", "LSB");
        QTRY_COMPARE(f.link().lbStatus->text(), QStringLiteral("Connected"));
        QCOMPARE(f.mainFrequency.text(), QStringLiteral("7.074000 MHz"));
    }

    // After a failed connect the link starts the server from PATH and goes on only once it
    // serves, so every attempt after the server has gone ends with all five conversations.
    void autoStartedServerServesEveryConversation()
    {
        LinkFixture f;
        f.putOnPath(QStringLiteral("CI-V"), QStringLiteral(STARTED_SERVER));
        // Set before the link is created, because the started program inherits it and uses it to
        // end once this process has gone.
        qputenv("VANDREL_TEST_PID", QByteArray::number(QCoreApplication::applicationPid()));
        f.createLink(60000);
        TDDECommander& link = f.link();
        // Round 1 examines the attempt made by createLink. Each later round kills the server,
        // waits for the break and connects again by hand, so every round needs a newly started
        // program.
        for (int round = 1; round <= 5; ++round) {
            if (round > 1) {
                link.DDETransceiverControlConv->ExecuteMacro("quit", false);
                QTRY_COMPARE(link.lbStatus->text(), QStringLiteral("Link broken"));
                // The name must be free first, so that the next connect fails and has to start a
                // program instead of finding the old one.
                QTRY_VERIFY(!DdeServiceProbe::isServed(QStringLiteral("CI-V Commander")));
                link.ConnectToServer();
            }
            QCOMPARE(link.lbStatus->text(), QStringLiteral("Connected"));
            QCOMPARE(link.lbTimer->text(), QStringLiteral("Timer stopped"));
            for (TDdeClientConv* conv : {link.FreqConv, link.RadioModeConv, link.SMeterConv,
                                         link.SMeterStringConv, link.DDETransceiverControlConv})
                QVERIFY2(conv->isOpen(), qPrintable(QStringLiteral("round %1").arg(round)));
            QCOMPARE(f.mainFrequency.text(), QStringLiteral("14.074000 MHz"));
        }
        // Ends the last program too, and waits until the service name is free for the tests that
        // follow.
        link.DDETransceiverControlConv->ExecuteMacro("quit", false);
        QTRY_VERIFY(!DdeServiceProbe::isServed(QStringLiteral("CI-V Commander")));
    }

    void refusedFrequencyTopicStillConnects()
    {
        LinkFixture f;
        f.startServer();
        // Refused before the link exists, so that its first attempt already meets the refusal.
        // Only the frequency stays empty; the other topic's values still arrive.
        f.server().setTopicRefused(kUi, true);
        f.createLink(60000);
        QCOMPARE(f.link().lbStatus->text(), QStringLiteral("Connected"));
        QCOMPARE(f.link().FreqItem->Text(), QString());
        QCOMPARE(f.mainFrequency.text(), QString());
        QCOMPARE(f.mainMode.text(), QStringLiteral("USB"));
    }

    void refusedSmeterLinkKeepsRetrying()
    {
        LinkFixture f;
        f.startServer();
        // The server has the value 0.5 and accepts the conversation, but refuses the link to this
        // one item, so the value never reaches the client and the retries go on.
        f.server().setLinkRefused(kServer, QStringLiteral("RadioSMeter"), true);
        QSignalSpy connects(&f.server(), &DdeServer::conversationStarted);
        f.createLink();
        QCOMPARE(f.link().lbTimer->text(), QStringLiteral("Timer started"));
        QTRY_VERIFY(connects.count() >= 10);
        QCOMPARE(f.link().lbStatus->text(), QStringLiteral("Connected"));
    }

    void executeSequenceOnTheCommandConversation()
    {
        LinkFixture f;
        f.startServer();
        f.createLink(60000);
        QSignalSpy executes(&f.server(), &DdeServer::executeReceived);
        f.link().ExecuteSequence(QStringLiteral("10"));
        QTRY_COMPARE(executes.count(), 1);
        QCOMPARE(executes.at(0).at(1).toString(), kServer);
        // The sequence number is appended as text to a fixed prefix: "10" gives "000seqindex10".
        QCOMPARE(executes.at(0).at(2).toByteArray(), QByteArray("000seqindex10"));
        // The command goes on the command conversation, the last one opened.
        QCOMPARE(executes.at(0).at(0).value<quint64>(), f.server().conversations().last());

        // With its conversation closed, a command must be dropped without an error. The round trip
        // on another conversation gives a wrongly sent command time to arrive, so a count still at
        // 1 shows that none was.
        f.link().DDETransceiverControlConv->CloseLink();
        f.link().ExecuteSequence(QStringLiteral("3"));
        f.link().RadioModeItem->setDdeItem(QStringLiteral("RadioMode")); // a round trip
        QCOMPARE(executes.count(), 1);
    }

    void garbageFromTheServerLeavesADefinedState()
    {
        LinkFixture f;
        f.startServer();
        f.createLink(60000);
        // Bytes that form no valid message, sent on just one conversation, must bring the whole
        // link to the broken state, from which an ordinary retry recovers.
        f.server().sendRaw(f.server().conversations().first(), QByteArray(64, '\xff'));
        QTRY_COMPARE(f.link().lbStatus->text(), QStringLiteral("Link broken"));
        f.link().RetryTimer->setInterval(50);
        QTRY_COMPARE(f.link().lbStatus->text(), QStringLiteral("Connected"));
    }

    void shutDownWithOpenConversationsAndARunningTimer()
    {
        // Were the close of the frequency conversation to run the link-broken reaction, it
        // would switch on a timer already destroyed; the sanitizer build catches that.
        LinkFixture f;
        // The empty S-meter value keeps the retry timer running, and the 5 ms interval makes a
        // tick likely to be due when the link is destroyed.
        f.startServer("14.074000", "USB", QByteArray());
        f.createLink(5);
        QSignalSpy ends(&f.server(), &DdeServer::conversationEnded);
        f.destroyLink();
        QTRY_COMPARE(f.server().conversationCount(), 0);
        QVERIFY(f.errorBox.texts().isEmpty());
    }

    // Last: a taken stop request is for good. The program that the first connect starts asks
    // for the stop, as a signal during the first attempt would, and lives on meanwhile so
    // that the start's wait takes it. Every started program inherits the write end of a pipe:
    // it writes a byte, asks for the stop and closes it, so reading the pipe to its end counts
    // the starts.
    void stopDuringTheFirstAttemptStartsNoMorePrograms()
    {
        LinkFixture f;
        int starts[2];
        // Descriptors from plain pipe() stay open across exec, which is how the started script
        // comes to hold the write end.
        QCOMPARE(::pipe(starts), 0);
        const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid());
        const QByteArray fd = QByteArray::number(starts[1]);
        QTemporaryDir dir;
        QFile script(dir.filePath(QStringLiteral("stop")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        // With write end 7 the script runs "printf x >&7", sends the signal, closes its copy with
        // "exec 7>&-", and then loops until this process ends. It names /bin/sleep in full because
        // PATH has no such program.
        script.write("#!/bin/sh\nprintf x >&" + fd + "\nkill -TERM " + pid + "\nexec " + fd +
                     ">&-\nwhile kill -0 " + pid + "; do /bin/sleep 0.1; done\n");
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
        f.putOnPath(QStringLiteral("CI-V"), script.fileName());
        // Must exist before the link is created: the script's SIGTERM arrives during the first
        // attempt and would otherwise end the test process.
        TerminationSignals stopSignals;
        f.createLink(60000);
        QVERIFY(Application::terminated());
        ::close(starts[1]);
        QFile started;
        QVERIFY(started.open(starts[0], QIODevice::ReadOnly, QFile::AutoCloseHandle));
        // The end of the pipe is reached only when no write end is left, hence the close above.
        // One start leaves "x"; a second would have made it "xx".
        QCOMPARE(started.readAll(), QByteArray("x"));
    }
};

QTEST_MAIN(TestLinkSupervisor)
#include "test_linksupervisor.moc"
