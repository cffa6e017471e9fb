#include "Application.h"
#include "LinkFixture.h"
#include "MessageBoxCloser.h"
#include "ValueFlood.h"

#include <QtTest>

namespace
{
const QString kServer = QStringLiteral("DDEServer");
const QString kUi = QStringLiteral("CIV_CommanderUI");

// Counts the refreshes that each item-change handler runs.
struct RefreshCounter {
    explicit RefreshCounter(TDDECommander& link)
        : frequency(link.FreqItem, &TDdeClientItem::OnChange),
          mode(link.RadioModeItem, &TDdeClientItem::OnChange),
          smeter(link.SMeterItem, &TDdeClientItem::OnChange)
    {
    }
    int total() const { return int(frequency.count() + mode.count() + smeter.count()); }
    QSignalSpy frequency;
    QSignalSpy mode;
    QSignalSpy smeter;
};

// A synchronous round trip, after which every notice the server sent before is dispatched.
void settle(TDDECommander& link)
{
    link.SMeterStringItem->setDdeItem(QStringLiteral("RadioSMeterString"));
    QCoreApplication::processEvents();
}

QColor smeterColour(const QLabel& label)
{
    return label.palette().color(QPalette::WindowText);
}

// Runs change, whose refresh opens the real error box, and waits until the closer has run its
// action inside that box and closed it. The box's text; empty when no box came and went.
QString boxOpenedBy(MessageBoxCloser& closer, const std::function<void()>& change)
{
    Application::setErrorBoxHook({}); // the real box, with its own loop
    change();
    const bool closed = QTest::qWaitFor(
        [&closer] { return !closer.boxes().isEmpty() && !QApplication::activeModalWidget(); });
    return closed && closer.boxes().size() == 1 ? closer.boxes().at(0).text : QString();
}
} // namespace

class TestReadoutRefresh : public QObject
{
    Q_OBJECT

private slots:
    void refreshesPerNotification_data()
    {
        QTest::addColumn<QString>("topic");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("frequencyRefreshes");
        QTest::addColumn<int>("modeRefreshes");
        QTest::addColumn<int>("smeterRefreshes");
        QTest::newRow("frequency: nested mode refresh, then its own")
            << kUi << "FreqDisplay" << QByteArray("7.074000") << 1 << 1 << 0;
        QTest::newRow("mode") << kServer << "RadioMode" << QByteArray("CW") << 0 << 1 << 0;
        QTest::newRow("S-meter") << kServer << "RadioSMeter" << QByteArray("0.25") << 0 << 0 << 1;
    }
    void refreshesPerNotification()
    {
        QFETCH(QString, topic);
        QFETCH(QString, item);
        QFETCH(QByteArray, value);
        QFETCH(int, frequencyRefreshes);
        QFETCH(int, modeRefreshes);
        QFETCH(int, smeterRefreshes);
        LinkFixture f;
        f.startServer();
        f.createLink(60000);
        RefreshCounter refreshes(f.link());
        f.server().setValue(topic, item, value);
        QTRY_COMPARE(refreshes.total(), frequencyRefreshes + modeRefreshes + smeterRefreshes);
        settle(f.link());
        QCOMPARE(refreshes.frequency.count(), frequencyRefreshes);
        QCOMPARE(refreshes.mode.count(), modeRefreshes);
        QCOMPARE(refreshes.smeter.count(), smeterRefreshes);
    }

    void readoutsFollowTheServer()
    {
        LinkFixture f;
        f.startServer("14.074000", "USB", "0.5", " S9 ");
        f.createLink(60000);
        QCOMPARE(f.mainFrequency.text(), QStringLiteral("14.074000 MHz"));
        QCOMPARE(f.mainMode.text(), QStringLiteral("USB"));
        QCOMPARE(f.mainSmeter.text(), QStringLiteral("S9"));
        QCOMPARE(f.ledMeter.Position(), 128);
        QCOMPARE(f.link().lbSMeterBar->text(), QStringLiteral("128"));
        QCOMPARE(f.link().lbSMeterValue->text(), QStringLiteral(" S9 "));

        // The S-meter string has no handler of its own: it shows with the next S-meter change.
        f.server().setValue(kServer, QStringLiteral("RadioSMeterString"), "S9+20");
        settle(f.link());
        QCOMPARE(f.mainSmeter.text(), QStringLiteral("S9"));
        f.server().setValue(kServer, QStringLiteral("RadioSMeter"), "0.99609375");
        QTRY_COMPARE(f.mainSmeter.text(), QStringLiteral("S9+20"));
        QCOMPARE(f.ledMeter.Position(), 255);
    }

    void frequencyNeedsFiveCharacters_data()
    {
        QTest::addColumn<QByteArray>("frequency");
        QTest::addColumn<QString>("shown");
        QTest::newRow("4 characters") << QByteArray("14.0") << "";
        QTest::newRow("5 characters") << QByteArray("14.07") << "14.07 MHz";
        QTest::newRow("blanks count, never trimmed") << QByteArray(" 7.1 ") << " 7.1  MHz";
    }
    void frequencyNeedsFiveCharacters()
    {
        QFETCH(QByteArray, frequency);
        QFETCH(QString, shown);
        LinkFixture f;
        f.startServer("14.074000");
        f.createLink(60000);
        f.server().setValue(kUi, QStringLiteral("FreqDisplay"), frequency);
        QTRY_COMPARE(f.link().lbFrequency->text(), QString::fromLatin1(frequency));
        QCOMPARE(f.mainFrequency.text(), shown);
    }

    void smeterTextColour_data()
    {
        QTest::addColumn<QByteArray>("reading");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QColor>("colour");
        const QColor lime(0, 255, 0);
        const QColor red(255, 0, 0);
        QTest::newRow("two characters with blanks around") << QByteArray("  S7 ") << "S7" << lime;
        QTest::newRow("control characters trimmed") << QByteArray("\tS5\r") << "S5" << lime;
        QTest::newRow("three characters") << QByteArray("S9+") << "S9+" << red;
        QTest::newRow("longer") << QByteArray("S9+20") << "S9+20" << red;
    }
    void smeterTextColour()
    {
        QFETCH(QByteArray, reading);
        QFETCH(QString, shown);
        QFETCH(QColor, colour);
        LinkFixture f;
        f.startServer("14.074000", "USB", "0.5", reading);
        f.createLink(60000);
        QCOMPARE(f.mainSmeter.text(), shown);
        QCOMPARE(smeterColour(f.mainSmeter), colour);
    }

    void emptyReadoutsWithoutAServer()
    {
        LinkFixture f;
        f.createLink(60000);
        QCOMPARE(f.mainMode.text(), QString());
        QCOMPARE(f.mainFrequency.text(), QString());
        QCOMPARE(f.mainSmeter.text(), QString());
        QCOMPARE(smeterColour(f.mainSmeter), QColor(0, 255, 0));
        QCOMPARE(f.ledMeter.Position(), 0);
        QCOMPARE(f.link().lbSMeterBar->text(), QStringLiteral("0"));
    }

    void modeRequestWithoutData()
    {
        LinkFixture f;
        f.startServer();
        f.createLink(60000);
        f.server().setRequestRefused(kServer, QStringLiteral("RadioMode"), true);
        f.server().setValue(kUi, QStringLiteral("FreqDisplay"), "21.074000");
        QTRY_COMPARE(f.mainFrequency.text(), QStringLiteral("21.074000 MHz"));
        QCOMPARE(f.mainMode.text(), QString());
    }

    // Frequency and S-meter changes faster than the server answers (a knob spun on a radio
    // that reports every step): the readouts end on the last values and the handlers' binds
    // do not nest without bound.
    void floodOfChanges()
    {
        LinkFixture f;
        f.startServer();
        f.createLink(60000);
        f.server().setAnswerDelay(5);
        ValueFlood flood(300, [&f](int value) {
            f.server().setValue(kUi, QStringLiteral("FreqDisplay"),
                                QByteArray::number(14 + value / 1000.0, 'f', 6));
            f.server().setValue(kServer, QStringLiteral("RadioSMeter"),
                                QByteArray::number(value / 300.0, 'f', 4));
        });
        for (TDdeClientItem* item : {f.link().FreqItem, f.link().SMeterItem})
            QObject::connect(item, &TDdeClientItem::OnChange, [&flood] { flood.record(); });
        QTRY_VERIFY(flood.done());
        QTRY_COMPARE(f.mainFrequency.text(), QStringLiteral("14.300000 MHz"));
        QTRY_COMPARE(f.ledMeter.Position(), 255);
        QVERIFY2(flood.deepest() <= 3, qPrintable(QString::number(flood.deepest())));
        QVERIFY(f.errorBox.texts().isEmpty());
    }

    void conversionErrorUpdatesOnlyTheFirstSteps()
    {
        LinkFixture f;
        f.startServer("14.074000", "USB", "0.5", "S9");
        f.createLink(60000);
        f.server().setValue(kServer, QStringLiteral("RadioSMeterString"), "S1");
        f.server().setValue(kServer, QStringLiteral("RadioMode"), "CW");
        QTRY_COMPARE(f.link().lbMode->text(), QStringLiteral("CW"));
        f.errorBox.clear();
        f.server().setValue(kServer, QStringLiteral("RadioSMeter"), "0,5");
        QTRY_COMPARE(f.errorBox.texts(),
                     QStringList({"'0,5' is not a valid floating point value."}));
        QCOMPARE(f.errorBox.lastCaption(), QStringLiteral("Vandrel"));
        // Steps 1 to 3 took effect; everything after keeps what it showed.
        QCOMPARE(f.link().lbSmeter->text(), QStringLiteral("0,5"));
        QCOMPARE(f.link().lbSMeterBar->text(), QStringLiteral("128"));
        QCOMPARE(f.link().lbSMeterValue->text(), QStringLiteral("S9"));
        QCOMPARE(f.mainSmeter.text(), QStringLiteral("S9"));
        QCOMPARE(f.ledMeter.Position(), 128);
        // The next change refreshes again.
        f.server().setValue(kServer, QStringLiteral("RadioSMeter"), "-0.1");
        QTRY_COMPARE(f.errorBox.texts().size(), 2);
        QCOMPARE(f.errorBox.texts().last(), QStringLiteral("'' is not a valid integer value."));
        f.server().setValue(kServer, QStringLiteral("RadioSMeter"), "0.3");
        QTRY_COMPARE(f.ledMeter.Position(), 76);
        QCOMPARE(f.mainSmeter.text(), QStringLiteral("S1"));
        QCOMPARE(f.errorBox.texts().size(), 2);
    }

    // The box holds the refresh that opened it; the S-meter still follows the server, and the
    // reports it gives meanwhile are counted, the newest named.
    void smeterReportsWhileTheErrorBoxIsOpen()
    {
        LinkFixture f;
        f.startServer();
        f.createLink(60000);
        MessageBoxCloser closer;
        closer.setWhileFirstOpen([&f] {
            for (int value = 2; value <= 10; ++value) {
                const QByteArray text = "x" + QByteArray::number(value);
                f.server().setValue(kServer, QStringLiteral("RadioSMeter"), text);
                QTRY_COMPARE(f.link().lbSmeter->text(), QString::fromLatin1(text));
            }
        });
        QTest::ignoreMessage(QtWarningMsg,
                             "Vandrel: 9 more error reports came while the error box was open; "
                             "the last: 'x10' is not a valid floating point value.");
        QCOMPARE(boxOpenedBy(
                     closer,
                     [&f] { f.server().setValue(kServer, QStringLiteral("RadioSMeter"), "x1"); }),
                 QStringLiteral("'x1' is not a valid floating point value."));
    }

    // The box holds a frequency refresh. A frequency change that comes while the client waits
    // for the server on another item's behalf is served all the same: once the S-meter is a
    // number again, the readouts show the new frequency, not the one the box holds.
    void frequencyFollowsWhileAFrequencyRefreshHoldsTheBox()
    {
        LinkFixture f;
        f.startServer();
        f.createLink(60000);
        f.server().setValue(kServer, QStringLiteral("RadioSMeter"), "x1");
        QTRY_COMPARE(f.errorBox.texts().size(), 1);
        MessageBoxCloser closer;
        closer.setWhileFirstOpen([&f] {
            // Long enough that the frequency notice comes during the wait below.
            f.server().setAnswerDelay(100);
            f.server().setValue(kUi, QStringLiteral("FreqDisplay"), "21.074000");
            settle(f.link());
            f.server().setValue(kServer, QStringLiteral("RadioSMeter"), "0.5");
            QTRY_COMPARE(f.mainFrequency.text(), QStringLiteral("21.074000 MHz"));
        });
        QCOMPARE(boxOpenedBy(
                     closer,
                     [&f] { f.server().setValue(kUi, QStringLiteral("FreqDisplay"), "7.074000"); }),
                 QStringLiteral("'x1' is not a valid floating point value."));
    }

    // A server floods frequencies and S-meter texts that are no number while the box is open:
    // every change is served inside the box, and the waits still do not nest without bound.
    void floodWhileTheErrorBoxIsOpen()
    {
        LinkFixture f;
        f.startServer();
        f.createLink(60000);
        MessageBoxCloser closer;
        closer.setWhileFirstOpen([&f] {
            f.server().setAnswerDelay(2);
            ValueFlood flood(300, [&f](int value) {
                f.server().setValue(kUi, QStringLiteral("FreqDisplay"),
                                    QByteArray::number(14 + value / 1000.0, 'f', 6));
                f.server().setValue(kServer, QStringLiteral("RadioSMeter"),
                                    "x" + QByteArray::number(value));
            });
            const QObject recording;
            for (TDdeClientItem* item : {f.link().FreqItem, f.link().SMeterItem})
                QObject::connect(item, &TDdeClientItem::OnChange, &recording,
                                 [&flood] { flood.record(); });
            QTRY_VERIFY(flood.done());
            QTRY_COMPARE(f.link().lbFrequency->text(), QStringLiteral("14.300000"));
            QTRY_COMPARE(f.link().lbSmeter->text(), QStringLiteral("x300"));
            QVERIFY2(flood.deepest() <= 3, qPrintable(QString::number(flood.deepest())));
        });
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("more error reports came while the error box"));
        QCOMPARE(boxOpenedBy(
                     closer,
                     [&f] { f.server().setValue(kServer, QStringLiteral("RadioSMeter"), "x0"); }),
                 QStringLiteral("'x0' is not a valid floating point value."));
    }
};

QTEST_MAIN(TestReadoutRefresh)
#include "test_readoutrefresh.moc"
