/*
 * Checks the main window, TRavix, both alone and joined to a TDDECommander that talks to an
 * in-process DdeServer. Every test gets a fresh environment and error recorder from init, and
 * cleanup takes them down after the windows. Button texts travel through the registry store, so
 * tests write the sequences before they build the window, or wait for a timer tick to reload them.
 * Tests that need live readouts set the server's values and call startProgram, which fills the
 * globals Ravix and DDECommander; stopProgram deletes both and may run twice.
 */
#include "Application.h"
#include "DDEC.h"
#include "DdeServer.h"
#include "ErrorBoxRecorder.h"
#include "Exception.h"
#include "MessageBoxCloser.h"
#include "Ravix.h"
#include "RegistryStore.h"
#include "TestEnvironment.h"

#include <QTextDocumentFragment>
#include <QToolTip>
#include <QtTest>
#include <atomic>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
const QString kSequences =
    QStringLiteral("\\software\\VB and VBA Program Settings\\CI-V Commander\\CommandSequences\\");

// Type and data are stored as given, with no check that they match, which lets tests plant values
// of the wrong type. A failed QCOMPARE returns from this helper only: the test is marked failed
// but runs on.
void setSequenceValue(const QString& name, RegType type, const QByteArray& data)
{
    RegKey key;
    QCOMPARE(RegistryStore::currentUser().createKey(kSequences, RegAccess::AllAccess, key),
             RegStatus::Success);
    QCOMPARE(key.setValue(name, type, data), RegStatus::Success);
}

// Fills all 16 sequences so that each text tells its index: with the prefix "Old", index 15 gets
// the name "Old15" and the function "Does Old15". The terminating zero is stored as part of the
// data.
void nameAllSequences(const QString& prefix)
{
    for (int i = 0; i < 16; ++i) {
        setSequenceValue(QStringLiteral("SequenceName_%1").arg(i), RegType::Sz,
                         (prefix + QString::number(i)).toLatin1() + '\0');
        setSequenceValue(QStringLiteral("SequenceFunction_%1").arg(i), RegType::Sz,
                         ("Does " + prefix + QString::number(i)).toLatin1() + '\0');
    }
}

// A FIFO that notices being opened by anyone else without ever blocking them: a thread keeps
// opening its writing end, which returns whenever a reader opens it, and closes it at once.
class FifoWatch
{
    // The thread captures this, so the object must stay where it was built.
    Q_DISABLE_COPY_MOVE(FifoWatch)

public:
    FifoWatch()
    {
        // A constructor cannot report through QVERIFY, and without the FIFO the test would prove
        // nothing, so a failure here aborts the run.
        if (::mkfifo(QFile::encodeName(path()).constData(), 0600) != 0)
            qFatal("mkfifo failed");
        m_writer = std::thread([this] {
            while (!m_closing) {
                // Opening for writing blocks until a reader has the FIFO open, so coming back from
                // this call is the sign that someone opened it.
                const int fd = ::open(QFile::encodeName(path()).constData(), O_WRONLY);
                // The destructor also releases the blocked open by becoming a reader; testing the
                // flag again keeps that from counting as an outside one.
                if (!m_closing)
                    m_opened = true;
                ::close(fd);
            }
        });
    }
    // The flag is set before the FIFO is opened, so the released thread sees it and leaves its
    // loop. The read end stays open until the join, because the thread may have passed the loop
    // test earlier and reach its blocking open only now.
    ~FifoWatch()
    {
        m_closing = true;
        // With O_NONBLOCK, opening for reading returns at once even when no writer is there; a
        // blocking open could wait for a thread that has already ended.
        const int fd = ::open(QFile::encodeName(path()).constData(), O_RDONLY | O_NONBLOCK);
        m_writer.join();
        ::close(fd);
    }
    QString path() const { return m_dir.filePath(QStringLiteral("image.png")); }
    bool opened() const { return m_opened; }

private:
    QTemporaryDir m_dir;
    std::atomic<bool> m_opened = false;
    std::atomic<bool> m_closing = false;
    // Declared last so that the folder and both flags exist before the thread can be started and
    // outlive it.
    std::thread m_writer;
};

QStringList captions(const TRavix& window)
{
    QStringList texts;
    for (TSpeedButton* button : window.sbMacro)
        texts << button->Caption();
    return texts;
}
} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Application::setTitle(QStringLiteral("Vandrel")); }
    // Runs before each test function and again for each data row, so no registry value or recorded
    // message carries over from one to the next.
    void init()
    {
        m_environment = std::make_unique<TestEnvironment>();
        m_errorBox = std::make_unique<ErrorBoxRecorder>();
    }
    void cleanup()
    {
        // Does nothing when the test has already stopped the program, since stopProgram leaves
        // null pointers. The windows go before the recorder and the environment they ran in.
        stopProgram(); // after a failed check
        m_errorBox.reset();
        m_environment.reset();
    }

    void designOnAFirstStart()
    {
        TRavix window;
        QCOMPARE(window.windowTitle(), QStringLiteral("Vandrel 1.1.6"));
        QCOMPARE(window.size(), QSize(414, 118));
        // Equal limits mean that the user cannot resize the window.
        QCOMPARE(window.minimumSize(), window.maximumSize());
        QCOMPARE(window.pos(), QPoint(189, 106));
        QVERIFY(!(window.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(window.windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(!(window.windowFlags() & Qt::WindowStaysOnTopHint));
        QVERIFY(!window.cbMacro->isChecked());
        QVERIFY(!window.cbAlwaysOnTop->isChecked());
        QCOMPARE(window.LEDMeter1->Position(), 0);
        // Only the check boxes take the focus, cbMacro first.
        for (QWidget* child : window.findChildren<QWidget*>()) {
            const bool box = child == window.cbMacro || child == window.cbAlwaysOnTop;
            QCOMPARE(child->focusPolicy() != Qt::NoFocus, box);
        }
        QCOMPARE(window.cbMacro->nextInFocusChain(), window.cbAlwaysOnTop);
        // No sequences stored: blank buttons, no tooltips, no error.
        QCOMPARE(captions(window), QStringList(16, QString()));
        QVERIFY(window.sbMacro[0]->toolTip().isEmpty());
        QVERIFY(m_errorBox->texts().isEmpty());
    }

    // The button rows follow a grid of four columns 48 pixels apart and two rows 16 apart,
    // starting at (8, 80). Button 6 is the second in the second row: 8 + 48 = 56 and 80 + 16 = 96.
    // Buttons 1 and 9 have the same bounds because the two banks share their places.
    void controls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("bounds");
        QTest::addColumn<QString>("hint");
        QTest::newRow("lbMode") << "lbMode" << QRect(8, 8, 209, 17) << "Current transceiver mode";
        QTest::newRow("lbFrequency")
            << "lbFrequency" << QRect(8, 24, 209, 32) << "Current transceiver frequency";
        QTest::newRow("lbSmeter") << "lbSmeter" << QRect(152, 56, 65, 17) << "S-Meter value";
        // Spans x from 8 to 160 while lbSmeter starts at 152, so the two overlap by 9 pixels and
        // their stacking order matters; readoutPanel checks it.
        QTest::newRow("LEDMeter1") << "LEDMeter1" << QRect(8, 56, 153, 17) << "S-Meter reading";
        QTest::newRow("cbMacro") << "cbMacro" << QRect(208, 80, 17, 17)
                                 << "Check / uncheck for second macro bank";
        QTest::newRow("cbAlwaysOnTop")
            << "cbAlwaysOnTop" << QRect(208, 96, 17, 17) << "Check for always on top";
        QTest::newRow("sbMacro1") << "sbMacro1" << QRect(8, 80, 49, 17) << "";
        QTest::newRow("sbMacro4") << "sbMacro4" << QRect(152, 80, 49, 17) << "";
        QTest::newRow("sbMacro6") << "sbMacro6" << QRect(56, 96, 49, 17) << "";
        QTest::newRow("sbMacro9") << "sbMacro9" << QRect(8, 80, 49, 17) << "";
        QTest::newRow("sbMacro16") << "sbMacro16" << QRect(152, 96, 49, 17) << "";
    }
    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QRect, bounds);
        QFETCH(QString, hint);
        TRavix window;
        auto* control = window.findChild<QWidget*>(name);
        QVERIFY(control);
        QCOMPARE(control->geometry(), bounds);
        QCOMPARE(control->toolTip(), hint);
    }

    // With no link module to write to them, the labels still show their design texts, which are
    // their own names. The stacking check at the end relies on Qt painting later children over
    // earlier ones.
    void readoutPanel()
    {
        TRavix window;
        const struct {
            QLabel* label;
            int pixels;
            QString text;
        } readouts[] = {{window.lbMode, 13, "lbMode"},
                        {window.lbFrequency, 27, "lbFrequency"},
                        {window.lbSmeter, 13, "lbSmeter"}};
        for (const auto& readout : readouts) {
            QCOMPARE(readout.label->text(), readout.text);
            // pixelSize gives -1 for a font set in points, so this also demands a size that does
            // not vary with the screen's resolution.
            QCOMPARE(readout.label->font().pixelSize(), readout.pixels);
            QCOMPARE(readout.label->palette().color(QPalette::Window), QColor(Qt::black));
            QCOMPARE(readout.label->palette().color(QPalette::WindowText), QColor(0, 255, 0));
            QCOMPARE(readout.label->alignment(), Qt::AlignRight | Qt::AlignTop);
        }
        // The bar lies over the left of the S-meter text.
        QVERIFY(window.children().indexOf(window.LEDMeter1) >
                window.children().indexOf(window.lbSmeter));
    }

    // A topmost readout is rarely the active window; its hints show all the same.
    void hintsShowWhileAnotherWindowIsActive()
    {
        TRavix window;
        window.show();
        QWidget other;
        other.show();
        // Qt by default withholds tooltips from inactive windows, so the test has a meaning only
        // once the other window is really the active one.
        QApplication::setActiveWindow(&other);
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QVERIFY(!window.isActiveWindow());
        QTest::mouseMove(window.lbFrequency, window.lbFrequency->rect().center());
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QStringLiteral("Current transceiver frequency"));
        // The tip belongs to the whole application; left open, it could satisfy a later test's
        // check for a visible tip.
        QToolTip::hideText();
    }

    void loadsNamesAndHintsInOrder()
    {
        nameAllSequences(QStringLiteral("Old"));
        TRavix window;
        QCOMPARE(window.sbMacro[15]->Caption(), QStringLiteral("Old15"));
        QCOMPARE(window.sbMacro[15]->toolTip(), QStringLiteral("Does Old15"));

        // A wrong type on SequenceName_3 ends the pass there: every hint and the captions of
        // buttons 1 to 3 follow, the rest keep their texts; no message from a tick.
        nameAllSequences(QStringLiteral("New"));
        setSequenceValue(QStringLiteral("SequenceName_3"), RegType::Dword, QByteArray(4, '\1'));
        // From here the reload comes from the timer's tick, not from a call by the test.
        window.CHThreadTimer1->setInterval(10);
        // New2 is the last caption to change before the pass stops, so once it shows, the checks
        // below can compare at once without waiting.
        QTRY_COMPARE(window.sbMacro[2]->Caption(), QStringLiteral("New2"));
        QCOMPARE(window.sbMacro[15]->toolTip(), QStringLiteral("Does New15"));
        QCOMPARE(window.sbMacro[3]->Caption(), QStringLiteral("Old3"));
        QCOMPARE(window.sbMacro[15]->Caption(), QStringLiteral("Old15"));
        QVERIFY(m_errorBox->texts().isEmpty());
        // Called directly, the same load lets the exception out to the caller, while the tick
        // above recorded no message.
        QVERIFY_THROWS_EXCEPTION(Exception, window.LoadMacros());
    }

    void wrongTypeAtStartShowsTheBoxAndBothBanks()
    {
        nameAllSequences(QStringLiteral("M"));
        setSequenceValue(QStringLiteral("SequenceName_3"), RegType::Binary, "x");
        TRavix window;
        QCOMPARE(m_errorBox->texts(), QStringList({"Invalid data type for 'SequenceName_3'"}));
        QCOMPARE(m_errorBox->lastCaption(), QStringLiteral("Vandrel"));
        // isHidden is used because the window is never shown: isVisible would be false for every
        // button, whatever its bank.
        for (TSpeedButton* button : window.sbMacro)
            QVERIFY(!button->isHidden());
        // The first click checks the box and the second unchecks it, which brings back the first
        // bank: indexes 0 to 7 are available and 8 to 15 hidden.
        window.cbMacro->click();
        window.cbMacro->click();
        for (int i = 0; i < 16; ++i)
            QCOMPARE(window.sbMacro[i]->isHidden(), i >= 8);
    }

    void outsideTextIsShownAsReceived_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("colour") << "<font color=#0000ff>USB</font>";
        QTest::newRow("line break") << "<i>U</i><br>SB";
        // Eight characters as received but a single one if the markup were rendered, which tells
        // the two apart in the colour check on the S-meter text.
        QTest::newRow("bold") << "<b>x</b>";
        QTest::newRow("heading") << "<h1>0.5</h1>";
        QTest::newRow("entities") << "&lt;USB&gt; &amp; &#65;";
        // The word FIFO is a placeholder: the path exists only while a FifoWatch lives, so the
        // test puts it in.
        QTest::newRow("image from a FIFO") << "<img src=\"FIFO\">";
    }
    // Sends one text along each way in from outside: the registry for caption and hint, the
    // server's values for the readouts, and a failed conversion for the error box. Each must show
    // it character for character, and the FIFO tells whether anything tried to load the image.
    void outsideTextIsShownAsReceived()
    {
        QFETCH(QString, text);
        const FifoWatch fifo;
        text.replace(QStringLiteral("FIFO"), fifo.path());
        const QByteArray bytes = text.toLatin1();
        setSequenceValue(QStringLiteral("SequenceName_0"), RegType::Sz, bytes + '\0');
        setSequenceValue(QStringLiteral("SequenceFunction_0"), RegType::Sz, bytes + '\0');
        DdeServer server(QStringLiteral("CI-V Commander"));
        server.setValue(QStringLiteral("CIV_CommanderUI"), QStringLiteral("FreqDisplay"), bytes);
        for (const char* item : {"RadioMode", "RadioSMeterString"})
            server.setValue(QStringLiteral("DDEServer"), QLatin1String(item), bytes);
        // The level itself stays a valid number here, so that the start raises no conversion
        // error; the text goes to that item only further down.
        QVERIFY(startProgram(server, "0.5"));

        // Every label of both windows is plain text, laid out as painting does.
        for (QWidget* window :
             {static_cast<QWidget*>(Ravix), static_cast<QWidget*>(DDECommander)}) {
            // Asking for the size hint makes the label lay out its text, the step at which rich
            // text would fetch the image.
            for (QLabel* label : window->findChildren<QLabel*>()) {
                QCOMPARE(label->textFormat(), Qt::PlainText);
                QVERIFY(!label->sizeHint().isEmpty());
            }
        }
        QCOMPARE(Ravix->lbMode->text(), text);
        QCOMPARE(Ravix->lbFrequency->text(), text + QStringLiteral(" MHz"));
        QCOMPARE(Ravix->lbSmeter->text(), text);
        // Three characters or more as received, however few markup would leave: red.
        QCOMPARE(Ravix->lbSmeter->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        for (QLabel* label :
             {DDECommander->lbFrequency, DDECommander->lbMode, DDECommander->lbSMeterValue})
            QCOMPARE(label->text(), text);
        TSpeedButton* button = Ravix->sbMacro[0];
        QCOMPARE(button->Caption(), text);

        const QPoint centre = button->rect().center();
        // Sending the help event directly asks for the tip without the hover delay or a real
        // pointer.
        QHelpEvent help(QEvent::ToolTip, centre, button->mapToGlobal(centre));
        QApplication::sendEvent(button, &help);
        QTRY_VERIFY(QToolTip::isVisible());
        // The tip is read back as HTML, so its markup must have been escaped. Given unescaped,
        // "<b>x</b>" would come back as "x" and fail the comparison.
        QCOMPARE(QTextDocumentFragment::fromHtml(QToolTip::text()).toPlainText(), text);
        QToolTip::hideText();

        // A conversion error quotes the S-meter text in the real error box.
        m_errorBox.reset();
        MessageBoxCloser boxes;
        server.setValue(QStringLiteral("DDEServer"), QStringLiteral("RadioSMeter"), bytes);
        QTRY_COMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes().at(0).format, Qt::PlainText);
        QCOMPARE(boxes.boxes().at(0).text,
                 QStringLiteral("'%1' is not a valid floating point value.").arg(text));
        // Stopped before the FIFO is checked, so that the verdict also covers whatever the windows
        // do while closing.
        stopProgram();
        QVERIFY(!fifo.opened());
    }

    void banksShareTheirPlaces()
    {
        DdeServer server(QStringLiteral("CI-V Commander"));
        QVERIFY(startProgram(server, "0.1"));
        QSignalSpy executes(&server, &DdeServer::executeReceived);
        // A click goes to whichever button lies on top at the upper-left place.
        const auto clickUpperLeft = [] {
            // Inside the rectangle (8, 80, 49, 17) that the first buttons of both banks share;
            // childAt skips hidden children, so the bank on show decides the target.
            const QPoint place(20, 85);
            QWidget* target = Ravix->childAt(place);
            QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(Ravix, place));
        };
        clickUpperLeft();
        Ravix->cbMacro->click();
        clickUpperLeft();
        QTRY_COMPARE(executes.count(), 2);
        // The number sent is the button's index counted from 0 across both banks, so the second
        // bank's first button sends 8.
        QCOMPARE(executes.at(0).at(2).toByteArray(), QByteArray("000seqindex0"));
        QCOMPARE(executes.at(1).at(2).toByteArray(), QByteArray("000seqindex8"));
        stopProgram();
    }

    void acceleratorsClickVisibleButtons()
    {
        setSequenceValue(QStringLiteral("SequenceName_0"), RegType::Sz, "&Tune");
        setSequenceValue(QStringLiteral("SequenceName_8"), RegType::Sz, "&Zap");
        TRavix window;
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QSignalSpy tune(window.sbMacro[0], &QAbstractButton::clicked);
        QSignalSpy zap(window.sbMacro[8], &QAbstractButton::clicked);
        // Focus stays on a check box, so the keys reach it first and have to be passed on to the
        // button with the matching letter.
        window.cbMacro->setFocus();
        QTest::keyClick(window.cbMacro, Qt::Key_T);
        QCOMPARE(tune.count(), 1);
        QTest::keyClick(window.cbMacro, Qt::Key_T, Qt::AltModifier);
        QTRY_COMPARE(tune.count(), 2);
        QTest::keyClick(window.cbMacro, Qt::Key_Z);
        QTest::keyClick(window.cbMacro, Qt::Key_Z, Qt::AltModifier);
        QCOMPARE(zap.count(), 0); // bank 2 is hidden
    }

private:
    // Both windows as the program creates them, against the server with the given S-meter
    // level; true once the main window is shown.
    [[nodiscard]] static bool startProgram(DdeServer& server, const QByteArray& smeter)
    {
        // All values are set before the server listens, and it listens before the link module
        // exists, because that module makes its first connection attempt while it is being
        // created.
        server.setValue(QStringLiteral("DDEServer"), QStringLiteral("DDECommand"), QByteArray());
        server.setValue(QStringLiteral("DDEServer"), QStringLiteral("RadioSMeter"), smeter);
        if (!server.listen())
            return false;
        // The main window comes first: the link module is given its readouts to write to.
        Ravix = new TRavix;
        DDECommander = new TDDECommander(Ravix->readouts());
        Ravix->show();
        return QTest::qWaitForWindowExposed(Ravix);
    }
    static void stopProgram()
    {
        // The link module goes first because it writes to readouts that belong to the main window.
        delete DDECommander;
        DDECommander = nullptr;
        delete Ravix;
        Ravix = nullptr;
    }

    std::unique_ptr<TestEnvironment> m_environment;
    std::unique_ptr<ErrorBoxRecorder> m_errorBox;
};

QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
