/*
 * Drives the settings window with simulated clicks and keys while a server process runs beside it,
 * and reads the outcome from child widgets found by object name. init() prepares an environment
 * and a config file before it starts the server, and cleanup() ends the server before that
 * environment goes, so each test has a server of its own. One test follows a change of radio from
 * the window to clients that were already connected. The other goes through the tabs with several
 * radios and long messages and measures where the controls end up.
 */
#include "CommanderOptions.h"
#include "ControlClient.h"
#include "HamlibModels.h"
#include "MessageLabel.h"
#include "RadioPage.h"
#include "RigItemClient.h"
#include "ServiceNames.h"
#include "SettingsWindow.h"
#include "TestEnvironment.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>
#include <csignal>
#include <memory>
#include <sys/prctl.h>

using namespace ServiceNames;

namespace
{
// An upper limit, not a delay: the QTRY macros go on as soon as the value fits, so the time is
// spent only on a failure.
constexpr int kSwitchWaitMs = 15000;
// What a 1024x600 screen leaves below a panel and a title bar.
constexpr QSize kSmallScreen(1024, 540);

// The device is a serial path or, for a radio reached over the network, host:port. Other settings
// keep their defaults.
RadioSettings hamlib(int model, const char* device)
{
    RadioSettings settings;
    settings.kind = RadioSettings::Kind::Hamlib;
    settings.model = model;
    settings.device = QLatin1String(device);
    return settings;
}

// Meant to be polled: a request that fails counts as not serving yet.
bool serving()
{
    return ControlClient::request({QStringLiteral("status")}, 1000).ok;
}

// The label has to exist under this object name, since the result of findChild() is used
// unchecked. A MessageLabel is found as well, being a QLabel.
QString text(QWidget& window, const char* label)
{
    return window.findChild<QLabel*>(QLatin1String(label))->text();
}

void click(QWidget& window, const char* button)
{
    auto* widget = window.findChild<QAbstractButton*>(QLatin1String(button));
    // Clicks near the left edge instead of the centre. Radio buttons and check boxes react only on
    // their indicator and text, and the centre of a widely stretched one may lie beside both.
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(8, widget->height() / 2));
}

// Clicks the row of hamlib model number in the model table, as the user does.
bool clickModel(QWidget& window, int number)
{
    auto* view = window.findChild<QTableView*>(QStringLiteral("models"));
    // Goes through the rows of the view's own model, so a search text typed before limits what can
    // be found. The result is false if no row has the number.
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        const QModelIndex index = view->model()->index(row, HamlibModels::Model);
        if (view->model()->index(row, HamlibModels::Number).data().toInt() != number)
            continue;
        // Scrolled first, because visualRect() lies outside the viewport for a row out of sight.
        // The click goes to the viewport, which is the widget that receives an item view's mouse
        // events.
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
        return true;
    }
    return false;
}

// Finds the nearest scroll area around the widget, or null if the widget sits directly in the
// window. A table view does not count, as it is no QScrollArea.
QScrollArea* scrollAreaOf(QWidget* widget)
{
    for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(up))
            return area;
    }
    return nullptr;
}

QString describe(QWidget* widget)
{
    const QRect rect(widget->mapTo(widget->window(), QPoint()), widget->size());
    return QStringLiteral("%1 \"%2\" at %3,%4 %5x%6")
        .arg(QLatin1String(widget->metaObject()->className()), widget->objectName())
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height());
}

// The controls shown, without the parts of other controls (a combo box's line edit).
QList<QWidget*> shownControls(QWidget& window)
{
    const auto isControl = [](const QWidget* widget) {
        return qobject_cast<const QAbstractButton*>(widget) ||
               qobject_cast<const QComboBox*>(widget) ||
               qobject_cast<const QAbstractSpinBox*>(widget) ||
               qobject_cast<const QLineEdit*>(widget) ||
               qobject_cast<const QAbstractItemView*>(widget) ||
               qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QTabBar*>(widget);
    };
    QList<QWidget*> controls;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        // Pages of tabs in the background are not visible, so a call covers the current tab only.
        if (!widget->isVisible() || !isControl(widget))
            continue;
        bool part = false;
        // A widget with a control among its ancestors is a part of it, such as the line edit of a
        // spin box or the headers of a table.
        for (QWidget* up = widget->parentWidget(); up && up != &window; up = up->parentWidget())
            part |= isControl(up);
        if (!part)
            controls.append(widget);
    }
    return controls;
}

// Every control shown can be scrolled into the window whole, and no message covers one.
void checkReach(QWidget& window)
{
    const QList<QWidget*> controls = shownControls(window);
    for (QWidget* control : controls) {
        auto* area = scrollAreaOf(control);
        if (area) {
            // The whole control (ensureWidgetVisible() would settle for its text cursor).
            const QPoint centre =
                control->mapTo(area->widget(), QPoint(control->width(), control->height()) / 2);
            // The margins reach from the centre past each edge. A control of 200x30 has its centre
            // at 100,15 and margins of 101 and 16, so it is visible whole with a pixel to spare.
            area->ensureVisible(centre.x(), centre.y(), control->width() / 2 + 1,
                                control->height() / 2 + 1);
        }
        // Measured after scrolling, which moves the control. Inside a scroll area the viewport is
        // the limit, otherwise the window.
        const QRect rect(control->mapTo(&window, QPoint()), control->size());
        const QRect shown =
            area ? QRect(area->viewport()->mapTo(&window, QPoint()), area->viewport()->size())
                 : window.rect();
        QVERIFY2(shown.contains(rect),
                 qPrintable(describe(control) + QStringLiteral(" outside %1,%2 %3x%4")
                                                    .arg(shown.x())
                                                    .arg(shown.y())
                                                    .arg(shown.width())
                                                    .arg(shown.height())));
    }
    for (auto* label : window.findChildren<MessageLabel*>()) {
        if (!label->isVisible())
            continue;
        // A wrapped label lower than the height its width calls for would cut off its last lines.
        QVERIFY2(label->height() >= label->heightForWidth(label->width()),
                 qPrintable(describe(label)));
        for (QWidget* control : controls) {
            // Widgets in the same scroll area move together, so their overlap does not depend on
            // the scroll position. Two widgets outside any area compare equal as null and are
            // checked too.
            if (scrollAreaOf(control) != scrollAreaOf(label))
                continue; // a scrolling page is cut at its edge
            const QRect a(label->mapTo(&window, QPoint()), label->size());
            const QRect b(control->mapTo(&window, QPoint()), control->size());
            QVERIFY2(!a.intersects(b), qPrintable(describe(label) + " over " + describe(control)));
        }
    }
}
} // namespace

// The settings window on a real X server beside a running civ-commander: pick hamlib's dummy
// rig, test it, save; the server switches without a restart and a client sees the new radio.
// And the window on a small screen.
class TestSettingsRealWindow : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Comes before the question for the config path and the start of the server, so that both
        // happen within this environment.
        m_environment = std::make_unique<TestEnvironment>();
        // The server keeps off rigctld's port; the window keeps the file's setting.
        const QString config = CommanderOptions::defaultConfigPath();
        QVERIFY(QDir().mkpath(QFileInfo(config).path()));
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("rigctl = off\n") > 0);
        // Closed here so that the bytes are on disk before the server starts and reads them.
        file.close();
        // Runs in the child process before the server program is executed: the kernel then kills
        // the server if the test dies without reaching cleanup(). It has to be set before start().
        m_server.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_server.start(QStringLiteral(CIV_COMMANDER),
                       {QStringLiteral("--seed"), QStringLiteral("3")});
        QVERIFY(m_server.waitForStarted());
        // A started process does not answer at once, so the control request is repeated until it
        // succeeds.
        QTRY_VERIFY_WITH_TIMEOUT(serving(), 10000);
    }
    void cleanup()
    {
        // Qt Test calls this after a failed test too. The wait matters because the same QProcess
        // starts the next server, and because the environment may go only when the server is done
        // with it.
        ControlClient::request({QStringLiteral("quit")});
        QVERIFY(m_server.waitForFinished());
        m_environment.reset();
    }

    void pickTestSaveAndTheServerSwitches()
    {
        // Both clients exist before the window does, so they live through the switch. That gives
        // the check of closes() below its meaning: the value changes within the same conversation.
        RigItemClient freq(uiTopic, freqItem);
        RigItemClient mode(serverTopic, modeItem);
        QTRY_COMPARE(freq.text(), QStringLiteral("14.074000"));
        SettingsWindow window(QStringLiteral(CIV_COMMANDER));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(text(window, "serverRadio"), QStringLiteral("simulated transceiver"));

        click(window, "hamlib");
        QTest::keyClicks(window.findChild<QLineEdit*>(QStringLiteral("find")),
                         QStringLiteral("dummy"));
        QVERIFY(clickModel(window, 1));
        QCOMPARE(text(window, "chosenModel"),
                 QStringLiteral("Chosen: Hamlib Dummy (hamlib model 1, Stable)"));
        click(window, "test");
        QTRY_COMPARE_WITH_TIMEOUT(text(window, "testResult"),
                                  QStringLiteral("The radio answers: 145.000000 MHz FM"),
                                  kSwitchWaitMs);
        QCOMPARE(freq.text(), QStringLiteral("14.074000")); // a test changes nothing

        click(window, "save");
        // The end of the answer comes from the "rigctl = off" that init() wrote: saving a new
        // radio has left that key alone.
        QTRY_COMPARE_WITH_TIMEOUT(
            text(window, "message"),
            QStringLiteral("Saved. The server answers: radio: hamlib model 1; rigctl: not "
                           "serving: off"),
            kSwitchWaitMs);
        QTRY_COMPARE(freq.text(), QStringLiteral("145.000000"));
        QTRY_COMPARE(mode.text(), QStringLiteral("FM"));
        QCOMPARE(freq.closes(), 0);
        QTRY_COMPARE(text(window, "serverRadio"), QStringLiteral("hamlib model 1"));
        QTRY_COMPARE(text(window, "radioAnswers"), QStringLiteral("yes"));
        // Both conversations are this program's.
        QTRY_COMPARE(text(window, "programs"), QStringLiteral("1"));
        QVERIFY(window.findChild<QLabel*>(QStringLiteral("programs"))
                    ->toolTip()
                    .contains(QStringLiteral("test_settingsrealwindow (%1)")
                                  .arg(QCoreApplication::applicationPid())));
        // After a save the window must regard its content as stored.
        QVERIFY(!window.isModified());
    }

    // On a netbook's 1024x600 screen, below a panel and a title bar, every control can be
    // reached (the pages scroll where they must) and messages of several lines take their
    // own room.
    void everyControlWithinReachOnASmallScreen()
    {
        SettingsWindow window(QStringLiteral(CIV_COMMANDER));
        // Checked before resizing, because a layout does not let its window become smaller than
        // its minimum.
        const QSize minimum = window.minimumSizeHint();
        QVERIFY2(minimum.width() <= kSmallScreen.width() &&
                     minimum.height() <= kSmallScreen.height(),
                 qPrintable(QStringLiteral("%1x%2").arg(minimum.width()).arg(minimum.height())));
        window.resize(kSmallScreen);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // An X server handles the new size asynchronously, so it is waited for before anything is
        // measured.
        QTRY_COMPARE(window.size(), kSmallScreen);
        const QString message =
            QStringLiteral("a message long enough to wrap over several lines, ").repeated(6);
        auto* tabs = window.findChild<QTabWidget*>();
        // One radio for each kind of connection: simulated, on a serial port and at a network
        // address.
        const RadioSettings radios[] = {RadioSettings{}, hamlib(3073, "/dev/ttyUSB0"),
                                        hamlib(2, "localhost:4532")};
        for (int tab = 0; tab < tabs->count(); ++tab) {
            for (const RadioSettings& radio : radios) {
                tabs->setCurrentIndex(tab);
                // The radio is set before the messages, so that any text the page writes for it is
                // overwritten and the long text is what gets measured.
                window.findChild<RadioPage*>()->setSettings(radio);
                // The server's status keeps to short words.
                for (const char* name : {"message", "chosenModel", "device", "testResult",
                                         "problem", "runResult", "rigctlState", "rigctlClients"})
                    window.findChild<MessageLabel*>(QLatin1String(name))->setText(message);
                // New texts only post a layout request. The geometry is up to date once the event
                // loop has handled it.
                QCoreApplication::processEvents();
                checkReach(window);
                // A failing QVERIFY2 in checkReach() returns from that function only, so the loops
                // have to be left here.
                if (QTest::currentTestFailed())
                    return;
            }
        }
    }

private:
    std::unique_ptr<TestEnvironment> m_environment;
    // Declared after the environment and therefore destroyed before it.
    QProcess m_server;
};

// Creates a full QApplication, as widgets need one, and with it a display.
QTEST_MAIN(TestSettingsRealWindow)
#include "test_settingsrealwindow.moc"
