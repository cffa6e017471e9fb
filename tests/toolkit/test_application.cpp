/*
 * Checks how errors reach the user: the text an error box shows, which kinds of handler show one,
 * and what becomes of reports that come while a box is open. ErrorBoxRecorder collects the texts
 * in the routing test, while the last test opens message boxes and has MessageBoxCloser close them
 * from inside their own loop.
 */
#include "Application.h"
#include "ErrorBoxRecorder.h"
#include "Exception.h"
#include "MessageBoxCloser.h"

#include <QtTest>
#include <stdexcept>

class TestApplication : public QObject
{
    Q_OBJECT

private slots:
    // A stop is added when the last character's code is above the stop's own 0x2E: the slash
    // (0x2F) and the digit 5 (0x35) get one, the closing parenthesis (0x29) does not. Empty text
    // has no last character and stays as it is.
    void errorBoxText_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter gets a stop") << "Invalid data"
                                            << "Invalid data.";
        QTest::newRow("quote sorts before the stop") << "Failed to get data for 'x'"
                                                     << "Failed to get data for 'x'";
        QTest::newRow("digit sorts after the stop") << "Error 5"
                                                    << "Error 5.";
        QTest::newRow("slash sorts after the stop") << "path/"
                                                    << "path/.";
        QTest::newRow("stop kept") << "Done."
                                   << "Done.";
        QTest::newRow("bang sorts before the stop") << "Oops!"
                                                    << "Oops!";
        QTest::newRow("parenthesis sorts before") << "(see log)"
                                                  << "(see log)";
        QTest::newRow("empty stays empty") << ""
                                           << "";
    }
    void errorBoxText()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(Application::errorBoxText(message), shown);
    }

    void guardRoutesByKind_data()
    {
        QTest::addColumn<HandlerKind>("kind");
        QTest::addColumn<bool>("boxShown");
        QTest::newRow("control") << HandlerKind::Control << true;
        QTest::newRow("creation") << HandlerKind::Creation << true;
        QTest::newRow("destroy") << HandlerKind::Destroy << true;
        QTest::newRow("timer") << HandlerKind::Timer << false;
    }
    void guardRoutesByKind()
    {
        QFETCH(HandlerKind, kind);
        QFETCH(bool, boxShown);
        Application::setTitle(QStringLiteral("Vandrel"));
        ErrorBoxRecorder box;
        // guard() has to keep the exception in: one that escaped would end the test here.
        Application::guard(kind,
                           [] { throw Exception(QStringLiteral("Invalid data type for 'x'")); });
        Application::guard(kind, [] { throw std::runtime_error("plain failure"); });
        if (boxShown) {
            // The first text ends in a quote and gets no stop; the second ends in a letter and
            // gets one.
            QCOMPARE(box.texts(), QStringList({"Invalid data type for 'x'", "plain failure."}));
            QCOMPARE(box.lastCaption(), QStringLiteral("Vandrel"));
        } else {
            QVERIFY(box.texts().isEmpty());
        }
    }

    // The box's loop lets further reports in: they open no second box and are counted.
    void oneErrorBoxAtATime()
    {
        Application::setTitle(QStringLiteral("Vandrel"));
        MessageBoxCloser closer;
        closer.setWhileFirstOpen([] {
            // The repeated text counts too, which makes three reports.
            for (const char* text : {"b", "c", "c"})
                Application::showError(QString::fromLatin1(text));
        });
        // Must come before the reports: QTest fails the test if the expected warning never
        // arrives.
        QTest::ignoreMessage(
            QtWarningMsg,
            "Vandrel: 3 more error reports came while the error box was open; the last: c.");
        // Returns once the box is closed, so its record can be read right after.
        Application::showError(QStringLiteral("a"));
        QCOMPARE(closer.boxes().size(), 1);
        QCOMPARE(closer.boxes().at(0).text, QStringLiteral("a."));
        QCOMPARE(closer.boxes().at(0).openBoxes, 1);
        // Once it is closed, the next report has its box.
        Application::showError(QStringLiteral("d"));
        QCOMPARE(closer.boxes().size(), 2);
        QCOMPARE(closer.boxes().at(1).text, QStringLiteral("d."));
    }
};

QTEST_MAIN(TestApplication)
#include "test_application.moc"
