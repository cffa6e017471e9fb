/*
 * Drives a real SettingsWindow through its widgets, with mouse clicks, typed keys and set values,
 * and checks what reaches the labels, the config file, the registry values and a running server.
 * Helpers in the unnamed namespace find widgets by object name, so those names are a contract
 * between the window and these tests. Tests that need a server call startServer(), and
 * serveRigctl() after it where other programs are to be served; the objects live in members that
 * cleanup() takes down in dependency order. Tests without one see the window as it is when no
 * server runs. Saves, checks and status updates finish later in the event loop, so results are
 * mostly awaited with the QTRY macros rather than read at once.
 */
#include "CommanderServer.h"
#include "ConfigFile.h"
#include "ControlClient.h"
#include "ControlServer.h"
#include "HamlibModels.h"
#include "MessageBoxCloser.h"
#include "RadioCheck.h"
#include "RadioPage.h"
#include "RegistryStore.h"
#include "RigHub.h"
#include "RigctlServer.h"
#include "RigctldProcess.h"
#include "SequencePage.h"
#include "SequenceStore.h"
#include "ServiceNames.h"
#include "SettingsWindow.h"
#include "SilentPort.h"
#include "StatusArea.h"
#include "StepParser.h"
#include "TestEnvironment.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QShortcut>
#include <QSpinBox>
#include <QTabBar>
#include <QTableView>
#include <QTableWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>
#include <memory>

// Lets whole RadioSettings values be a column of test data, as
// testSaysWhatItReadOrWhatWentWrong_data() uses them.
Q_DECLARE_METATYPE(RadioSettings)

namespace
{
// A check of a silent radio may use up its whole time limit before it reports, so the wait is a
// multiple of that limit. A wait as long as the limit itself would race with the result.
constexpr int kTestWaitMs = 3 * RadioCheck::timeLimitMs;

// Builds settings that differ from the defaults only in kind, model and device. Comparing whole
// values with == therefore also checks that speed, polling, lines and the rest were left at their
// defaults.
RadioSettings hamlib(int model, const QString& device)
{
    RadioSettings settings;
    settings.kind = RadioSettings::Kind::Hamlib;
    settings.model = model;
    settings.device = device;
    return settings;
}

// Writes raw bytes of a chosen registry type, past SequenceStore, so that a test can set up stored
// forms the window itself would not write. The data must hold its own terminating zeros. A failed
// QCOMPARE in a helper marks the test as failed but returns only from the helper, not from the
// test that called it.
void setSequenceValue(const QString& name, RegType type, const QByteArray& data)
{
    RegKey key;
    QCOMPARE(
        RegistryStore::currentUser().createKey(SequenceStore::keyPath, RegAccess::AllAccess, key),
        RegStatus::Success);
    QCOMPARE(key.setValue(name, type, data), RegStatus::Success);
}

// Reads a value back with its type and raw bytes, so that a test can tell Sz from MultiSz and
// count the closing zeros, which reading through SequenceStore would hide.
RegValue sequenceValue(const QString& name)
{
    RegKey key;
    RegValue value;
    RegistryStore::currentUser().openKey(SequenceStore::keyPath, RegAccess::Read, key);
    key.readValue(name, 4096, value);
    return value;
}

// Clicks a button where the user would: a radio button on its round indicator, at its left.
void click(QWidget& window, const char* button)
{
    // The button must exist under this object name: the result is used without a check. A mouse
    // click needs it to be on the tab shown and enabled, unlike a call of click() on the button,
    // so the test takes the user's way.
    auto* widget = window.findChild<QAbstractButton*>(QLatin1String(button));
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(8, widget->height() / 2));
}

QString text(QWidget& window, const char* label)
{
    return window.findChild<QLabel*>(QLatin1String(label))->text();
}

// Success is told by the exact dark green of the label's text colour. Tests use it mostly in the
// negative, to prove that a message about a failure is not dressed as a success.
bool shownAsSuccess(QWidget& window, const char* label)
{
    return window.findChild<QLabel*>(QLatin1String(label))->palette().color(QPalette::WindowText) ==
           QColor(0, 0x80, 0);
}

// Clicks the row of hamlib model number in the model list, as the user does.
void clickModel(QWidget& window, int number)
{
    auto* view = window.findChild<QTableView*>(QStringLiteral("models"));
    // Goes through the rows of the view's own model, so it finds only what the filter has left;
    // the row number depends on the filter and is not the hamlib model number.
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        if (view->model()->index(row, HamlibModels::Number).data().toInt() != number)
            continue;
        const QModelIndex index = view->model()->index(row, HamlibModels::Model);
        // The row must be scrolled into view first: visualRect() gives a place in the viewport,
        // and a click outside the visible part would not reach the row.
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
        return;
    }
    QFAIL("no such model in the list");
}

// Keys as the user types them, each to the widget that has the focus then.
void press(const QList<QKeyCombination>& keys)
{
    // The focus widget is asked for anew before each key, since a Tab or a mnemonic can move the
    // focus. With {Tab, Down}, the Down goes to the control that Tab reached. The window must be
    // active, or there is no focus widget.
    for (const QKeyCombination key : keys)
        QTest::keyClick(QApplication::focusWidget(), key.key(), key.keyboardModifiers());
}

// Replaces the whole config file, making its directory first. Call it before the SettingsWindow or
// the server that is to read it is made. The file is flushed and closed when the function returns.
void writeConfig(const QByteArray& text)
{
    const QString path = CommanderOptions::defaultConfigPath();
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// A file that is missing or cannot be opened reads as empty, so a test for "not saved" can simply
// check that the text does not contain the setting.
QByteArray configText()
{
    QFile file(CommanderOptions::defaultConfigPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The mnemonics of what the user can reach now: buttons, labels of controls, tabs.
QList<QKeySequence> mnemonics(QWidget& window, QStringList* labelsWithout)
{
    QList<QKeySequence> found;
    for (auto* button : window.findChildren<QAbstractButton*>()) {
        // Visibility counts the tabs too: a button on a tab that is not in front is not visible,
        // so two tabs may use the same letter without a clash.
        if (button->isVisible() && !button->shortcut().isEmpty())
            found.append(button->shortcut());
    }
    for (auto* label : window.findChildren<QLabel*>()) {
        const QKeySequence mnemonic = QKeySequence::mnemonic(label->text());
        if (!label->isVisible() || mnemonic.isEmpty())
            continue;
        // A label's mnemonic works only through its buddy, the control that gets the focus. Labels
        // that show a mnemonic but have no buddy go into labelsWithout, which the caller expects
        // to stay empty.
        if (label->buddy())
            found.append(mnemonic);
        else
            labelsWithout->append(label->text());
    }
    for (auto* tabs : window.findChildren<QTabBar*>()) {
        for (int tab = 0; tab < tabs->count(); ++tab)
            found.append(QKeySequence::mnemonic(tabs->tabText(tab)));
    }
    return found;
}

// A port that no one listens on now.
quint16 freePort()
{
    // Listening without a port number lets the system pick a free one. The probe closes when the
    // function returns, which frees the port for the server under test.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// Shows the sharing tab with hamlib's network protocol on, at 127.0.0.1:port.
void shareAt(QWidget& window, int port)
{
    auto* tabs = window.findChild<QTabWidget*>();
    // The sharing tab is taken to be the last one; sharingBeyondThisComputer() expects it at index
    // 2. It has to be in front before the click, since a hidden button gets no mouse click.
    tabs->setCurrentWidget(tabs->widget(tabs->count() - 1));
    auto* enabled = window.findChild<QAbstractButton*>(QStringLiteral("rigctlEnabled"));
    // The box is clicked only when it is off. A second click would turn sharing off again, so the
    // function gives the same state whatever the config file said.
    if (!enabled->isChecked())
        click(window, "rigctlEnabled");
    window.findChild<QSpinBox*>(QStringLiteral("rigctlPort"))->setValue(port);
}
} // namespace

// The settings window, offscreen, against real parts: the registry stand-in, the config file,
// civ-commander --test, hamlib's dummy rig, rigctld and an in-process server.
class TestSettingsWindow : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs the private slots in the order they are declared, and a slot whose name ends in
    // _data fills the table for the test of the same name. initTestCase() runs once, before the
    // first test.
    void initTestCase();
    void init();
    void cleanup();
    void radioChosenFromTheListIsSavedAndShownAgain();
    void choiceStaysWhileFilteringAndMovingFocus_data();
    void choiceStaysWhileFilteringAndMovingFocus();
    void keyboardOnlySave_data();
    void keyboardOnlySave();
    void mnemonicsAreUniqueAndWork();
    void tabLeavesTheTables_data();
    void tabLeavesTheTables();
    void closingAsksAboutChanges_data();
    void closingAsksAboutChanges();
    void saveOfARadioThatDoesNotAnswer_data();
    void saveOfARadioThatDoesNotAnswer();
    void saveReachesAServerTheStatusHasNotSeen();
    void savedMessageGoesWithTheNextEdit();
    void sequenceTableRoundTripsEveryFormAndType();
    void badStepsRefuseToSave_data();
    void badStepsRefuseToSave();
    void testSaysWhatItReadOrWhatWentWrong_data();
    void testSaysWhatItReadOrWhatWentWrong();
    void rigctldByHostAndPort();
    void serverTestsThePortItHolds();
    void silentRadioHeldByTheServer();
    void runRunsTheStepsOnScreen();
    void startButtonStartsTheServer();
    void startButtonSaysWhyTheServerDidNotStart();
    void sharingServesOtherPrograms();
    void sharingOnAPortTaken_data();
    void sharingOnAPortTaken();
    void sharingBeyondThisComputer_data();
    void sharingBeyondThisComputer();

private:
    // These are private but not slots, so QTest does not take them for tests of their own.
    void startServer(const RadioSettings& settings);
    void serveRigctl();
    void test(SettingsWindow& window, const RadioSettings& settings);

    // Later members refer to earlier ones: the servers to the hub, the control server to the
    // CommanderServer, and all of them work within the environment. cleanup() resets them
    // explicitly, because m_control holds a plain pointer to m_rigctl although it is declared
    // before it.
    std::unique_ptr<TestEnvironment> m_environment;
    std::unique_ptr<RigHub> m_hub;
    std::unique_ptr<CommanderServer> m_server;
    std::unique_ptr<ControlServer> m_control;
    std::unique_ptr<RigctlServer> m_rigctl;
};

// hamlib fills its list of backends unguarded: the window's model list and the in-process
// server's radio thread must not both be the first to fill it (in use they are two programs).
void TestSettingsWindow::initTestCase()
{
    // Building the list is all that matters here; the object is not needed afterwards.
    HamlibModels models;
}

// Runs before each test and before each row of its data, so each row starts with a fresh
// environment, and no config file, registry value or server carries over from the row before.
void TestSettingsWindow::init()
{
    m_environment = std::make_unique<TestEnvironment>();
}

void TestSettingsWindow::cleanup()
{
    // Users go before what they use: the control server refers to the other three, the rigctl
    // server and the CommanderServer to the hub. The environment goes last, after the things that
    // ran in it. Resetting an empty pointer does nothing, so tests without a server need no case
    // of their own.
    m_control.reset();
    m_rigctl.reset();
    m_server.reset();
    m_hub.reset();
    m_environment.reset();
}

// Runs a server inside the test process, so that a test can look into m_hub and m_server directly
// while the window reaches them only through the control connection. Call it after writeConfig(),
// when the test needs a config file.
void TestSettingsWindow::startServer(const RadioSettings& settings)
{
    m_hub = std::make_unique<RigHub>(settings);
    m_server = std::make_unique<CommanderServer>(*m_hub, RegistryStore::currentUser());
    QCOMPARE(m_server->start(), CommanderServer::Start::Serving);
    m_hub->start();
    // Until the control server listens, a window cannot find this server and shows it as not
    // running; saveReachesAServerTheStatusHasNotSeen() relies on that gap.
    m_control = std::make_unique<ControlServer>(*m_server, *m_hub);
    QString error;
    QVERIFY2(m_control->listen(&error), qPrintable(error));
}

// The server serves hamlib's network protocol as its config file says, from the next reload;
// off until then.
void TestSettingsWindow::serveRigctl()
{
    // Needs startServer() first, since it uses both m_hub and m_control. m_control gets a plain
    // pointer and m_rigctl keeps the ownership.
    m_rigctl = std::make_unique<RigctlServer>(*m_hub);
    m_rigctl->apply({false, QStringLiteral("127.0.0.1"), 0});
    m_control->setRigctl(m_rigctl.get());
}

// Shows settings, presses Test and waits for its result.
void TestSettingsWindow::test(SettingsWindow& window, const RadioSettings& settings)
{
    window.findChild<RadioPage*>()->setSettings(settings);
    auto* result = window.findChild<QLabel*>(QStringLiteral("testResult"));
    // The old result has to go first. Otherwise text left by an earlier test in the same window
    // would satisfy the wait below before the new check had even begun.
    result->clear();
    click(window, "test");
    // Two states mean "not yet": an empty label and a text that begins with "Testing". Whatever
    // else appears is taken as the result, good or bad, and the caller compares it.
    QTRY_VERIFY_WITH_TIMEOUT(!result->text().isEmpty() &&
                                 !result->text().startsWith(QStringLiteral("Testing")),
                             kTestWaitMs);
}

void TestSettingsWindow::radioChosenFromTheListIsSavedAndShownAgain()
{
    const QString port = m_environment->root() + QStringLiteral("/ttyUSB0");
    // The settings that the clicks and edits below must add up to. They are compared as a whole
    // three times: not at all in the window where they are entered, but in what the server's own
    // parser reads from the file and in a second window.
    RadioSettings expected = hamlib(3073, port);
    expected.speed = 19200;
    expected.civAddress = 0x94;
    expected.lines = {SerialLines::Hold::On, SerialLines::Hold::Off, SerialLines::Handshake::None};
    expected.pollMs = 500;
    {
        SettingsWindow window(QStringLiteral(CIV_COMMANDER));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!window.isModified());
        click(window, "hamlib");
        // The filter is typed key by key. It narrows the list but chooses nothing; only the click
        // on the row below does that.
        QTest::keyClicks(window.findChild<QLineEdit*>(QStringLiteral("find")),
                         QStringLiteral("7300"));
        clickModel(window, 3073);
        QCOMPARE(text(window, "chosenModel"),
                 QStringLiteral("Chosen: Icom IC-7300 (hamlib model 3073, Stable)"));
        auto* speed = window.findChild<QComboBox*>(QStringLiteral("speed"));
        // The first entry stands for the model's own speed and names it, here 115200. The test
        // picks 19200 instead, so a setting that differs from the model's has to survive the save.
        QCOMPARE(speed->itemText(0), QStringLiteral("115200 (the model's)"));
        window.findChild<QComboBox*>(QStringLiteral("port"))->setEditText(port);
        speed->setCurrentIndex(speed->findData(19200));
        window.findChild<QSpinBox*>(QStringLiteral("civAddress"))->setValue(0x94);
        window.findChild<QSpinBox*>(QStringLiteral("pollInterval"))->setValue(500);
        const std::pair<const char*, int> lines[] = {
            {"dtr", int(SerialLines::Hold::On)},
            {"rts", int(SerialLines::Hold::Off)},
            {"handshake", int(SerialLines::Handshake::None)}};
        // The entries are looked up by the value stored with them, not by text or position, so the
        // test stays right when they are reworded or moved.
        for (const auto& [name, value] : lines) {
            auto* box = window.findChild<QComboBox*>(QLatin1String(name));
            box->setCurrentIndex(box->findData(value));
        }
        QVERIFY(window.isModified());
        // No port there: the user saves it all the same.
        MessageBoxCloser boxes;
        // The answer must be set, and the closer alive, before the save: the question comes while
        // the save is running, and nobody else is there to answer it.
        boxes.setAnswer(QStringLiteral("Save anyway"));
        // save() returns true once the save has been accepted, not when it is done. The radio is
        // tried first, so the outcome can be read only after isSaving() has become false.
        QVERIFY(window.save());
        QTRY_VERIFY_WITH_TIMEOUT(!window.isSaving(), kTestWaitMs);
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(text(window, "message"),
                 QStringLiteral("Saved, but the radio does not answer (there is no port %1 (is "
                                "the radio's cable plugged in and the radio switched on?)); the "
                                "server takes it when it starts.")
                     .arg(port));
        QVERIFY(!window.isModified());
    }
    CommanderOptions server;
    // Reads the file with the server's own parser, so the test shows that the server gets these
    // settings, not merely that the window understands what it wrote itself.
    server.readConfig(CommanderOptions::defaultConfigPath());
    QCOMPARE(server.radio, expected);
    SettingsWindow again(QStringLiteral(CIV_COMMANDER));
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    QCOMPARE(again.findChild<RadioPage*>()->settings(), expected);
    QVERIFY(again.findChild<QRadioButton*>(QStringLiteral("hamlib"))->isChecked());
    // Loading fills the same controls that mark the window as modified when a user edits them.
    // Filling them must not count as a change.
    QVERIFY(!again.isModified());
}

void TestSettingsWindow::choiceStaysWhileFilteringAndMovingFocus_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QList<int>>("keys");
    // Packs each key and its modifiers into one int, which the test turns back with
    // fromCombined(). Ctrl+A, for example, travels as a single number.
    const auto keys = [](std::initializer_list<QKeyCombination> list) {
        QList<int> combined;
        for (const QKeyCombination key : list)
            combined.append(key.toCombined());
        return combined;
    };
    QTest::newRow("f: an Icom at the top") << "f" << keys({});
    QTest::newRow("fl: FLRig, on the network") << "fl" << keys({});
    // With no row left, the chosen model is no longer in the list at all, and it must stay chosen
    // nevertheless.
    QTest::newRow("no row left") << "zzz" << keys({});
    // Down moves to the row that the filter has left, which is only a selection. Space or Return
    // would make it the choice, as keyboardOnlySave() shows.
    QTest::newRow("Down selects the row left") << "flrig" << keys({Qt::Key_Down});
    QTest::newRow("Tab into the list and on") << "" << keys({Qt::Key_Tab, Qt::Key_Tab});
    QTest::newRow("arrows and pages in the list, then back")
        << "icom"
        << keys({Qt::Key_Tab, Qt::Key_Down, Qt::Key_Down, Qt::Key_PageDown, Qt::Key_End,
                 Qt::ShiftModifier | Qt::Key_Backtab});
    QTest::newRow("filter typed and cleared")
        << "ft-991" << keys({Qt::ControlModifier | Qt::Key_A, Qt::Key_Backspace, Qt::Key_Tab});
}

// Only an explicit choice of a row changes the model: typing in the filter, moving through
// the list and moving the focus leave the saved radio chosen, and nothing to save.
void TestSettingsWindow::choiceStaysWhileFilteringAndMovingFocus()
{
    QFETCH(QString, filter);
    QFETCH(QList<int>, keys);
    writeConfig("radio = hamlib\nmodel = 3073\ndevice = /dev/ttyUSB0\n");
    SettingsWindow window(QStringLiteral(CIV_COMMANDER));
    window.show();
    // Waiting for an active window, not just an exposed one, matters here: the keys go to the
    // focus widget, and there is none until the window is active.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto* page = window.findChild<RadioPage*>();
    const RadioSettings saved = page->settings();
    // Checks the starting point first. Without it the comparison at the end could hold between two
    // equally wrong values.
    QCOMPARE(saved, hamlib(3073, QStringLiteral("/dev/ttyUSB0")));
    const QString chosen = QStringLiteral("Chosen: Icom IC-7300 (hamlib model 3073, Stable)");
    QCOMPARE(text(window, "chosenModel"), chosen);

    auto* find = window.findChild<QLineEdit*>(QStringLiteral("find"));
    find->setFocus();
    QTest::keyClicks(find, filter);
    for (const int key : keys)
        press({QKeyCombination::fromCombined(key)});
    QCOMPARE(text(window, "chosenModel"), chosen);
    QCOMPARE(page->settings(), saved);
    QVERIFY(!window.isModified());
    // Three signs have to agree that nothing changed: the settings, the modified flag and the Save
    // button, which is enabled only when there is something to save.
    QVERIFY(!window.findChild<QPushButton*>(QStringLiteral("save"))->isEnabled());
}

void TestSettingsWindow::keyboardOnlySave_data()
{
    QTest::addColumn<QKeyCombination>("save");
    QTest::newRow("Ctrl+S") << (Qt::ControlModifier | Qt::Key_S);
    QTest::newRow("the Save button's mnemonic") << (Qt::AltModifier | Qt::Key_S);
}

// From the keyboard alone: the radio button's mnemonic, Tab to the filter, Enter on the one
// row left, Down and Space on the first of several, the save keys, Escape to close.
void TestSettingsWindow::keyboardOnlySave()
{
    QFETCH(QKeyCombination, save);
    SettingsWindow window(QStringLiteral(CIV_COMMANDER));
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // The simulated radio is shown at first because there is no config file, so hamlib's controls
    // become reachable only after this mnemonic.
    press({Qt::AltModifier | Qt::Key_H});
    // A mnemonic clicks its button the way a click looks, a moment later.
    QTRY_VERIFY(window.findChild<QRadioButton*>(QStringLiteral("hamlib"))->isChecked());
    press({Qt::Key_Tab});
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("find"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("7300"));
    press({Qt::Key_Return});
    QCOMPARE(text(window, "chosenModel"),
             QStringLiteral("Chosen: Icom IC-7300 (hamlib model 3073, Stable)"));
    // Selecting the old filter makes the next typing replace it. Without this the filter would
    // read "7300dummy" and leave no row to choose.
    press({Qt::ControlModifier | Qt::Key_A});
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("dummy"));
    // Unlike "7300", this filter leaves several rows, so Return alone has no single row to take.
    // Down goes to the first of them and Space chooses it.
    press({Qt::Key_Down, Qt::Key_Space});
    QCOMPARE(text(window, "chosenModel"),
             QStringLiteral("Chosen: Hamlib Dummy (hamlib model 1, Stable)"));

    press({save});
    // The dummy rig answers the check made before the save, so no question comes up and no
    // MessageBoxCloser is needed. With no server running, the message says when the radio will be
    // taken.
    QTRY_COMPARE_WITH_TIMEOUT(text(window, "message"),
                              QStringLiteral("Saved. The server takes this radio when it starts."),
                              kTestWaitMs);
    // The line breaks on both sides make the match exact: "model = 1" alone would also be found in
    // "model = 1035".
    QVERIFY(configText().contains("\nmodel = 1\n"));
    QVERIFY(!window.isModified());
    // Nothing is unsaved now, so Escape closes the window without asking.
    press({Qt::Key_Escape});
    QVERIFY(!window.isVisible());
}

// Every mnemonic the user can reach at a time is one of a kind, and every label's has the
// control it names.
void TestSettingsWindow::mnemonicsAreUniqueAndWork()
{
    SettingsWindow window(QStringLiteral(CIV_COMMANDER));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* tabs = window.findChild<QTabWidget*>();
    auto* page = window.findChild<RadioPage*>();
    // One radio of each kind, since each shows other controls: the default simulated one, a hamlib
    // model on a serial port, and model 2, which the page shows as a rigctld given by host and
    // port. Each is tried on each tab.
    const RadioSettings radios[] = {RadioSettings{}, hamlib(3073, QStringLiteral("/dev/ttyUSB0")),
                                    hamlib(2, QStringLiteral("localhost:4532"))};
    for (int tab = 0; tab < tabs->count(); ++tab) {
        for (const RadioSettings& radio : radios) {
            tabs->setCurrentIndex(tab);
            page->setSettings(radio);
            QStringList without;
            const QList<QKeySequence> found = mnemonics(window, &without);
            QCOMPARE(without, QStringList());
            QStringList shown;
            for (const QKeySequence& mnemonic : found)
                shown.append(mnemonic.toString());
            // A set drops duplicates, so it is smaller than the list as soon as one mnemonic
            // occurs twice: Alt+S, Alt+H and Alt+S make a list of three but a set of two. On
            // failure the whole list is printed.
            QVERIFY2(QSet<QKeySequence>(found.begin(), found.end()).size() == found.size(),
                     qPrintable(shown.join(QLatin1Char(' '))));
        }
    }
    // Pins the letter itself, since being unique would not stop it from changing;
    // keyboardOnlySave_data() presses Alt+S.
    QCOMPARE(window.findChild<QPushButton*>(QStringLiteral("save"))->shortcut(),
             QKeySequence(Qt::AltModifier | Qt::Key_S));
}

void TestSettingsWindow::tabLeavesTheTables_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("table");
    QTest::newRow("hamlib's models") << 0 << "models";
    QTest::newRow("the sequences") << 1 << "sequences";
}

// Tab moves on to the next control and leaves the table's current row as it was.
void TestSettingsWindow::tabLeavesTheTables()
{
    QFETCH(int, tab);
    QFETCH(QString, table);
    writeConfig("radio = hamlib\nmodel = 3073\n");
    SettingsWindow window(QStringLiteral(CIV_COMMANDER));
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.findChild<QTabWidget*>()->setCurrentIndex(tab);
    auto* view = window.findChild<QAbstractItemView*>(table);
    // A view can move its current cell when it gets the focus, so the current index is read after
    // this and just before Tab. The comparison then covers the Tab key alone.
    view->setFocus();
    const QModelIndex current = view->currentIndex();
    press({Qt::Key_Tab});
    QVERIFY(QApplication::focusWidget() != view);
    QCOMPARE(view->currentIndex(), current);
}

void TestSettingsWindow::closingAsksAboutChanges_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<bool>("saved");
    QTest::newRow("Cancel") << "Cancel" << false << false;
    QTest::newRow("Discard") << "Discard" << true << false;
    QTest::newRow("Save") << "Save" << true << true;
}

// Escape closes the window; with something unsaved it asks first.
void TestSettingsWindow::closingAsksAboutChanges()
{
    QFETCH(QString, answer);
    QFETCH(bool, closed);
    QFETCH(bool, saved);
    SettingsWindow window(QStringLiteral(CIV_COMMANDER));
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Any unsaved edit would do; this one is easy to find again in the file as "poll-ms = 1000".
    window.findChild<QSpinBox*>(QStringLiteral("pollInterval"))->setValue(1000);
    MessageBoxCloser boxes;
    boxes.setAnswer(answer);
    press({Qt::Key_Escape});
    // The question can come up after the key press has returned, so it is awaited. Exactly one box
    // is expected, not one for each thing changed.
    QTRY_COMPARE(boxes.boxes().size(), 1);
    QStringList buttons = boxes.boxes().first().buttons;
    // Platforms put dialog buttons in different orders; sorting makes the comparison independent
    // of that.
    buttons.sort();
    QCOMPARE(buttons, QStringList({"Cancel", "Discard", "Save"}));
    QTRY_COMPARE(!window.isVisible(), closed);
    // Only Save clears the modified flag. After Discard the window is closed but still counts as
    // modified, and the file has not got the new interval.
    QCOMPARE(window.isModified(), !saved);
    QCOMPARE(configText().contains("poll-ms = 1000"), saved);
}

void TestSettingsWindow::saveOfARadioThatDoesNotAnswer_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("saved");
    QTest::newRow("not saved") << "Don't save" << false;
    QTest::newRow("saved all the same") << "Save anyway" << true;
}

// Before the server switches to another radio it is tried as Test tries it; when it does not
// answer the user is told in Test's words and decides. A failure never reads as success.
void TestSettingsWindow::saveOfARadioThatDoesNotAnswer()
{
    QFETCH(QString, answer);
    QFETCH(bool, saved);
    // The server starts with the simulated radio, which answers. So the status is "yes" before the
    // switch, and a hub that changed its settings is easy to tell from one that did not.
    startServer(RadioSettings{});
    SettingsWindow window(QStringLiteral(CIV_COMMANDER));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(text(window, "radioAnswers"), QStringLiteral("yes"));
    const QString port = m_environment->root() + QStringLiteral("/ttyUSB7");
    window.findChild<RadioPage*>()->setSettings(hamlib(3073, port));
    MessageBoxCloser boxes;
    boxes.setAnswer(answer);
    QVERIFY(window.save());
    QTRY_VERIFY_WITH_TIMEOUT(!window.isSaving(), kTestWaitMs);

    const QString words = QStringLiteral("there is no port %1 (is the radio's cable plugged in "
                                         "and the radio switched on?)")
                              .arg(port);
    QCOMPARE(boxes.boxes().size(), 1);
    QVERIFY2(boxes.boxes().first().text.contains(words), qPrintable(boxes.boxes().first().text));
    // Plain text matters because the message contains a device path that the user typed, which
    // rich text could read as markup.
    QCOMPARE(boxes.boxes().first().format, Qt::PlainText);
    QCOMPARE(text(window, "testResult"), words);
    // The two-argument arg() fills both places in one pass. Since words itself contains text from
    // outside, chained calls could replace a percent sign and digit inside it.
    QCOMPARE(text(window, "message"),
             saved ? QStringLiteral("Saved, but the radio does not answer (%1); the server has "
                                    "switched to it: radio: hamlib model 3073 (%2)")
                         .arg(words, port)
                   : QStringLiteral("The radio is not saved: the test says: ") + words);
    QVERIFY(!shownAsSuccess(window, "message"));
    // The running server and the file must go together: with "Don't save" both keep the old radio
    // and the window stays modified, with "Save anyway" both take the new one.
    QCOMPARE(m_hub->settings() == hamlib(3073, port), saved);
    QCOMPARE(configText().contains("ttyUSB7"), saved);
    QCOMPARE(window.isModified(), !saved);
}

// The status is asked once a second and can lag behind (a server slow to answer on a loaded
// machine, or one started a moment ago): a save asks the server itself to switch.
void TestSettingsWindow::saveReachesAServerTheStatusHasNotSeen()
{
    SettingsWindow window(QStringLiteral(CIV_COMMANDER));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Makes sure that the window has already concluded that there is no server. Only then does
    // starting one leave its status out of date.
    QTRY_COMPARE(text(window, "serverState"), QStringLiteral("not running"));
    startServer(RadioSettings{});
    window.findChild<QSpinBox*>(QStringLiteral("pollInterval"))->setValue(500);
    // Saved at once, with no wait for the status to catch up. The hub's new interval of 500 proves
    // that the window asked the server rather than going by the state it showed.
    QVERIFY(window.save());
    QTRY_VERIFY_WITH_TIMEOUT(!window.isSaving(), kTestWaitMs);
    QCOMPARE(m_hub->settings().pollMs, 500);
    QVERIFY2(text(window, "message").startsWith(QStringLiteral("Saved. The server answers: ")),
             qPrintable(text(window, "message")));
}

void TestSettingsWindow::savedMessageGoesWithTheNextEdit()
{
    SettingsWindow window(QStringLiteral(CIV_COMMANDER));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* name = window.findChild<QLineEdit*>(QStringLiteral("name"));
    name->setText(QStringLiteral("FT8"));
    QVERIFY(window.save());
    // Only a sequence was changed, so there is no radio to try and the message is there as soon as
    // save() returns.
    QCOMPARE(text(window, "message"), QStringLiteral("Saved."));
    name->setText(QStringLiteral("FT8 20m"));
    QCOMPARE(text(window, "message"), QString());
}

void TestSettingsWindow::sequenceTableRoundTripsEveryFormAndType()
{
    // The explicit lengths keep the zeros inside and at the end of the data, where a plain C
    // string would stop. Here 8 is seven characters and the closing zero.
    setSequenceValue(QStringLiteral("SequenceName_0"), RegType::Sz, QByteArray("FT8 20m\0", 8));
    setSequenceValue(QStringLiteral("SequenceFunction_0"), RegType::Sz,
                     QByteArray("FT8 \x80 20 m|more\0", 16));
    setSequenceValue(QStringLiteral("SequenceSteps_0"), RegType::MultiSz,
                     QByteArray("set_freq 14074000\0M PKTUSB 3000\0\0", 33));
    setSequenceValue(QStringLiteral("SequenceName_1"), RegType::ExpandSz,
                     QByteArray("%CALL%\0", 7));
    // The older form, with all steps in one string separated by semicolons, must give the same
    // kind of step list as a MultiSz.
    setSequenceValue(QStringLiteral("SequenceSteps_1"), RegType::Sz,
                     QByteArray("F 7030000;set_mode CW 500;M CW 0\0", 33));
    // A number where a name belongs: it cannot be read as text, so the expected name is empty
    // while the steps beside it are still read.
    setSequenceValue(QStringLiteral("SequenceName_2"), RegType::Dword, QByteArray("\1\0\0\0", 4));
    setSequenceValue(QStringLiteral("SequenceSteps_2"), RegType::ExpandSz, QByteArray("M AM\0", 5));
    const QList<Sequence> expected{
        {QStringLiteral("FT8 20m"),
         QStringLiteral("FT8 \u20ac 20 m|more"),
         {QStringLiteral("set_freq 14074000"), QStringLiteral("M PKTUSB 3000")}},
        {QStringLiteral("%CALL%"),
         QString(),
         {QStringLiteral("F 7030000"), QStringLiteral("set_mode CW 500"),
          QStringLiteral("M CW 0")}},
        {QString(), QString(), {QStringLiteral("M AM")}}};

    SettingsWindow window(QStringLiteral(CIV_COMMANDER));

    window.show();

    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* page = window.findChild<SequencePage*>();
    auto* table = window.findChild<QTableWidget*>(QStringLiteral("sequences"));
    QCOMPARE(table->item(1, 2)->text(), QStringLiteral("F 7030000; set_mode CW 500; M CW 0"));
    QCOMPARE(table->item(2, 3)->text(), QStringLiteral("SequenceName_2 is stored as type 4, not "
                                                       "as text; Save writes it anew"));
    // Only what cannot be read as text is to be written; the rest stays as it is stored.
    QCOMPARE(page->changed().keys(), QList<int>{2});
    QVERIFY(window.save());
    QCOMPARE(sequenceValue(QStringLiteral("SequenceName_2")).type, RegType::Sz);
    // Still the single string it was, since the save wrote only sequence 2.
    QCOMPARE(sequenceValue(QStringLiteral("SequenceSteps_1")).type, RegType::Sz);

    // Edited, every sequence is written as the server and Vandrel read it.
    table->setCurrentCell(1, 0);
    window.findChild<QLineEdit*>(QStringLiteral("name"))->setText(QStringLiteral("CW 40m"));
    QCOMPARE(table->item(1, 0)->text(), QStringLiteral("CW 40m"));
    QVERIFY(window.save());
    QCOMPARE(sequenceValue(QStringLiteral("SequenceName_1")).data, QByteArray("CW 40m\0", 7));
    // Only the name was edited, yet the steps were written too: a changed sequence is stored as a
    // whole, which turns its semicolon form into a MultiSz. The bytes below are 9 + 1 + 15 + 1 + 6
    // + 2 = 34.
    QCOMPARE(sequenceValue(QStringLiteral("SequenceSteps_1")).type, RegType::MultiSz);
    QCOMPARE(sequenceValue(QStringLiteral("SequenceSteps_1")).data,
             QByteArray("F 7030000\0set_mode CW 500\0M CW 0\0\0", 34));
    QStringList problems;
    const SequenceStore store(RegistryStore::currentUser());
    QCOMPARE(store.read(0, &problems), expected[0]);
    // Only the steps are compared here, since the name of sequence 1 was changed to "CW 40m"
    // above.
    QCOMPARE(store.read(1, &problems).steps, expected[1].steps);
    QCOMPARE(store.read(2, &problems), expected[2]);
    // The complaint about the number stored as SequenceName_2 is gone as well, because the first
    // save replaced it with text.
    QCOMPARE(problems, QStringList());
    for (int index = 0; index < 3; ++index)
        QCOMPARE(store.steps(index), StepParser::parseAll(expected[index].steps));
}

void TestSettingsWindow::badStepsRefuseToSave_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("problem");
    QTest::newRow("unknown mode on the third line") << "CQ"
                                                    << "F 7074000\n\nM LOUD"
                                                    << "line 3: unknown mode: LOUD";
    // Frequencies are whole hertz, as in "F 7074000"; a value in MHz is refused rather than
    // converted.
    QTest::newRow("frequency in MHz") << "CQ"
                                      << "F 7.074"
                                      << "line 1: bad frequency: 7.074";
    // The name begins with U+0141, which Windows-1252 lacks, and the message names that character.
    // The second letter, U+00F3, does exist there, so the check is made character by character and
    // not simply for ASCII.
    QTest::newRow("name the code page lacks")
        << QStringLiteral("\u0141\u00f3d\u017a") << "F 7074000"
        << QStringLiteral("name: \"\u0141\" is not in Windows-1252, the code page Vandrel reads; "
                          "please use other characters");
}

void TestSettingsWindow::badStepsRefuseToSave()
{
    QFETCH(QString, name);
    QFETCH(QString, steps);
    QFETCH(QString, problem);
    SettingsWindow window(QStringLiteral(CIV_COMMANDER));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* table = window.findChild<QTableWidget*>(QStringLiteral("sequences"));
    table->setCurrentCell(4, 0);
    window.findChild<QLineEdit*>(QStringLiteral("name"))->setText(name);
    auto* editor = window.findChild<QPlainTextEdit*>(QStringLiteral("steps"));
    const QStringList lines = steps.split(QLatin1Char('\n'));
    for (qsizetype line = 0; line < lines.size(); ++line) {
        // Line breaks are typed as Return between the lines, so the editor goes through the same
        // half-finished states as with a user.
        if (line > 0)
            QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClicks(editor, lines[line]);
    }
    // Checked as typed: the message under the editor, the bad line marked.
    QCOMPARE(text(window, "problem"), problem);
    QCOMPARE(table->item(4, 3)->text(), problem);
    // One marked line for a problem in the steps, none for a problem in the name, which has no
    // line to mark. The two are told apart by the "line" that begins the message.
    QCOMPARE(editor->extraSelections().size(), problem.startsWith(QStringLiteral("line")) ? 1 : 0);

    // Moves away from the bad sequence, so that the check at saving has to look beyond the row
    // shown and bring the user back to it.
    table->setCurrentCell(0, 0);
    QVERIFY(!window.save());
    // Rows count from 0 and buttons from 1, so row 4 is button 5 in the message.
    QCOMPARE(text(window, "message"), QStringLiteral("Not saved: button 5, ") + problem);
    QCOMPARE(table->currentRow(), 4);
    RegType type = RegType::None;
    quint32 size = 0;
    RegKey key;
    // When the key does not exist, nothing can have been written, which is as good a result. When
    // it does exist, the value must be missing from it.
    if (RegistryStore::currentUser().openKey(SequenceStore::keyPath, RegAccess::Read, key) ==
        RegStatus::Success)
        QCOMPARE(key.queryValue(u"SequenceName_4", type, size), RegStatus::FileNotFound);
    QVERIFY(window.isModified());
}

void TestSettingsWindow::testSaysWhatItReadOrWhatWentWrong_data()
{
    QTest::addColumn<RadioSettings>("settings");
    QTest::addColumn<QString>("result");
    // Hamlib's dummy rig starts on 145 MHz in FM and needs no device, so this row shows a complete
    // successful check without hardware.
    QTest::newRow("hamlib's dummy rig")
        << hamlib(1, QString()) << "The radio answers: 145.000000 MHz FM";
    QTest::newRow("no such port")
        << hamlib(1035, QStringLiteral("/dev/serial/by-id/usb-FTDI_FT-991-if00"))
        << "there is no port /dev/serial/by-id/usb-FTDI_FT-991-if00 (is the radio's cable "
           "plugged in and the radio switched on?)";
    // Model 0 stands for no choice, which the window answers with advice instead of an error from
    // hamlib.
    QTest::newRow("model chosen from no list")
        << hamlib(0, QString()) << "Choose the radio's model in hamlib's list.";
}

void TestSettingsWindow::testSaysWhatItReadOrWhatWentWrong()
{
    QFETCH(RadioSettings, settings);
    QFETCH(QString, result);
    SettingsWindow window(QStringLiteral(CIV_COMMANDER));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    test(window, settings);
    QCOMPARE(text(window, "testResult"), result);
}

void TestSettingsWindow::rigctldByHostAndPort()
{
    RigctldProcess rigctld;
    QVERIFY(rigctld.start());
    // Waits until rigctld answers, and sets a frequency of its own. The result below, 3.573000 MHz
    // instead of the dummy's 145, proves that the check read this very rigctld.
    QTRY_VERIFY(rigctld.rigctl({QStringLiteral("F"), QStringLiteral("3573000")}).has_value());
    SettingsWindow window(QStringLiteral(CIV_COMMANDER));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    click(window, "rigctld");
    window.findChild<QLineEdit*>(QStringLiteral("host"))->setText(QStringLiteral("127.0.0.1"));
    // The address has the form "host:port", so section 1 after the colon is the port number.
    window.findChild<QSpinBox*>(QStringLiteral("networkPort"))
        ->setValue(rigctld.address().section(QLatin1Char(':'), 1).toInt());
    // The host and port fields are only another view of hamlib's model 2 with "host:port" as its
    // device. No separate kind of radio is stored.
    QCOMPARE(window.findChild<RadioPage*>()->settings(), hamlib(2, rigctld.address()));
    click(window, "test");
    QTRY_COMPARE_WITH_TIMEOUT(text(window, "testResult"),
                              QStringLiteral("The radio answers: 3.573000 MHz FM"), kTestWaitMs);
}

// A silent radio: the check ends at its time limit. When the running server holds the port,
// the server runs the check (here a stand-in program that only repeats its arguments).
void TestSettingsWindow::serverTestsThePortItHolds()
{
    SilentPort port;
    QVERIFY(!port.path().isEmpty());
    SettingsWindow window(QStringLiteral(CIV_COMMANDER));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // No server runs yet, so the window makes the check itself and reaches the time limit.
    test(window, hamlib(3073, port.path()));
    QCOMPARE(text(window, "testResult"), RadioCheck::noAnswerText());

    // The server's radio is the dummy, which answers without using the port given as its device.
    // So the server is well while its settings name the same port that the window is about to
    // test.
    startServer(hamlib(1, port.path()));
    m_control->setTestProgram(QStringLiteral("/bin/echo"));
    QTRY_COMPARE(text(window, "radioAnswers"), QStringLiteral("yes"));
    test(window, hamlib(3073, port.path()));
    // With echo as the test program, the arguments come back as if they were the radio's answer.
    // They show how the settings travel: as options on the command line, with /dev/null as config
    // file, so that nothing from the user's own file mixes in.
    QCOMPARE(text(window, "testResult"),
             QStringLiteral("The radio answers: --test --config /dev/null --radio hamlib "
                            "--model 3073 --device ") +
                 port.path());
    // The server's own radio serves again afterwards.
    QTRY_COMPARE(text(window, "radioAnswers"), QStringLiteral("yes"));
}

// The server holds the port of a radio that does not answer: Test waits for the server's
// answer, the radio's message, within its limit and stays disabled until then.
void TestSettingsWindow::silentRadioHeldByTheServer()
{
    SilentPort port;
    QVERIFY(!port.path().isEmpty());
    startServer(hamlib(3073, port.path()));
    // The real program this time, so the server runs a true check against the silent port.
    m_control->setTestProgram(QStringLiteral(CIV_COMMANDER));
    SettingsWindow window(QStringLiteral(CIV_COMMANDER));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The window must know which radio the server holds before Test is pressed, since that decides
    // who runs the check.
    QTRY_COMPARE(text(window, "serverRadio"),
                 QStringLiteral("hamlib model 3073 (%1)").arg(port.path()));
    window.findChild<RadioPage*>()->setSettings(hamlib(3073, port.path()));
    auto* test = window.findChild<QPushButton*>(QStringLiteral("test"));
    auto* result = window.findChild<QLabel*>(QStringLiteral("testResult"));
    bool enabledWhileTesting = false;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        // Collects over the whole wait: a single moment with the button enabled while the label
        // says "Testing" stays recorded. Looking only at the end would miss it.
        enabledWhileTesting |=
            test->isEnabled() && result->text().startsWith(QStringLiteral("Testing"));
    });
    // The samples are taken while the QTRY macro below runs the event loop.
    watch.start(20);
    click(window, "test");
    QVERIFY(result->text().startsWith(QStringLiteral("Testing")));
    QTRY_VERIFY_WITH_TIMEOUT(!result->text().startsWith(QStringLiteral("Testing")),
                             RadioCheck::serverLimitMs + 5000);
    QCOMPARE(result->text(), RadioCheck::noAnswerText());
    QVERIFY(!enabledWhileTesting);
    QVERIFY(test->isEnabled());
}

void TestSettingsWindow::runRunsTheStepsOnScreen()
{
    RadioSettings simulated;
    // A short polling interval lets the frequency that Run sets show up quickly in the server's
    // published value.
    simulated.pollMs = 20;
    startServer(simulated);
    SettingsWindow window(QStringLiteral(CIV_COMMANDER));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(text(window, "serverState"), QStringLiteral("running"));
    // Row 9 has nothing stored, so the steps that run can only come from the editor.
    window.findChild<QTableWidget*>(QStringLiteral("sequences"))->setCurrentCell(9, 0);
    window.findChild<QPlainTextEdit*>(QStringLiteral("steps"))
        ->setPlainText(QStringLiteral("F 10138700\nM USB 3000"));
    click(window, "run");
    QTRY_COMPARE(text(window, "runResult"), QStringLiteral("Ran on the radio."));
    // Read from the server itself rather than from the window. The item is text in MHz with six
    // decimals, so 10138700 Hz gives 10.138700.
    QTRY_COMPARE(m_server->dde().value(ServiceNames::uiTopic, ServiceNames::freqItem),
                 QByteArray("10.138700"));
    // Not saved: Run runs what is on screen.
    QVERIFY(window.isModified());
}

void TestSettingsWindow::startButtonStartsTheServer()
{
    // The server it starts keeps off rigctld's port.
    QVERIFY(QDir().mkpath(QFileInfo(CommanderOptions::defaultConfigPath()).path()));
    QFile config(CommanderOptions::defaultConfigPath());
    QVERIFY(config.open(QIODevice::WriteOnly) && config.write("rigctl = off\n") > 0);
    // Closed before the server is started: it is another process and would not see data still in
    // this file's buffer.
    config.close();
    SettingsWindow window(QStringLiteral(CIV_COMMANDER));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(text(window, "serverState"), QStringLiteral("not running"));
    auto* start = window.findChild<QPushButton*>(QStringLiteral("startServer"));
    QVERIFY(start->isVisible());
    click(window, "startServer");
    // This server is a process of its own that cleanup() does not know. The guard asks it to quit
    // on each way out, also when a check below fails and returns early.
    const auto quit = qScopeGuard([] { ControlClient::request({QStringLiteral("quit")}); });
    // Starting a process and hearing from it takes longer than a status update, so this wait is
    // longer than the default of the QTRY macros.
    QTRY_COMPARE_WITH_TIMEOUT(text(window, "serverState"), QStringLiteral("running"), 10000);
    QCOMPARE(text(window, "serverRadio"), QStringLiteral("simulated transceiver"));
    QVERIFY(!start->isVisible());
}

// A config file the server refuses: the window shows what the server said, every bad line.
void TestSettingsWindow::startButtonSaysWhyTheServerDidNotStart()
{
    writeConfig("radio = fm\n# fine\nmodel = seven\n");
    SettingsWindow window(QStringLiteral(CIV_COMMANDER));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(text(window, "serverState"), QStringLiteral("not running"));
    click(window, "startServer");
    QTRY_VERIFY_WITH_TIMEOUT(
        text(window, "message").startsWith(QStringLiteral("The server did not start: ")),
        StatusArea::startWaitMs);
    const QString message = text(window, "message");
    QVERIFY2(message.contains(QStringLiteral("civ-commander.conf:1: bad value for radio")) &&
                 message.contains(QStringLiteral("civ-commander.conf:3: bad value for model")),
             qPrintable(message));
    QVERIFY(!shownAsSuccess(window, "message"));
    QCOMPARE(text(window, "serverState"), QStringLiteral("not running"));
}

// Turned on in the window, the server serves other programs at once after Save; the tab shows
// it and the programs connected, and turned off again, the server ends their connections.
void TestSettingsWindow::sharingServesOtherPrograms()
{
    writeConfig("rigctl = off\n");
    startServer(RadioSettings{});
    serveRigctl();
    SettingsWindow window(QStringLiteral(CIV_COMMANDER));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(text(window, "rigctlState"), QStringLiteral("off"));
    // A port found free just now, so the test does not collide with a rigctld or another program
    // on the usual one.
    const quint16 port = freePort();
    shareAt(window, port);
    const QString address = QStringLiteral("127.0.0.1:%1").arg(port);
    QVERIFY(window.save());
    // The radio is reported as unchanged although the server read its whole file again: turning on
    // sharing does not restart the radio.
    QTRY_COMPARE(text(window, "message"),
                 QStringLiteral("Saved. The server answers: radio: simulated transceiver "
                                "(unchanged); rigctl: ") +
                     address);
    QVERIFY(shownAsSuccess(window, "message"));
    QTRY_COMPARE(text(window, "rigctlState"), QStringLiteral("serving on ") + address);
    // isHidden() asks about the label itself, whatever tab is in front, so it tells "no warning"
    // from "not on the visible tab".
    QVERIFY(window.findChild<QLabel*>(QStringLiteral("rigctlWarning"))->isHidden());

    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    // A request in rigctld's protocol for the frequency. The answer is the simulated radio's
    // 14074000 Hz.
    client.write("f\n");
    QTRY_VERIFY(client.canReadLine());
    QCOMPARE(client.readLine(), QByteArray("14074000\n"));
    // The socket's local port identifies this client in the window's list. The window names the
    // command by its long form, get_freq, although the client sent "f".
    QTRY_VERIFY(text(window, "rigctlClients")
                    .endsWith(QStringLiteral(":%1, last asked get_freq").arg(client.localPort())));
    QCOMPARE(text(window, "programs"), QStringLiteral("1"));

    click(window, "rigctlEnabled");
    QVERIFY(window.save());
    QTRY_COMPARE(text(window, "rigctlState"), QStringLiteral("off"));
    // Switching off has to end connections that are already open, not just refuse new ones.
    QTRY_COMPARE(client.state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(text(window, "rigctlClients"), QStringLiteral("none"));
}

void TestSettingsWindow::sharingOnAPortTaken_data()
{
    QTest::addColumn<bool>("running");
    QTest::newRow("the server runs") << true;
    QTest::newRow("no server") << false;
}

// A rigctld holds the port: the tab says so before Save; the running server says so after it,
// never as a success, and serves Vandrel on.
void TestSettingsWindow::sharingOnAPortTaken()
{
    QFETCH(bool, running);
    RigctldProcess rigctld;
    QVERIFY(rigctld.start());
    // The rigctld must really hold the port before the window looks at it; an answer to a request
    // proves that it does.
    QTRY_VERIFY(rigctld.rigctl({QStringLiteral("f")}).has_value());
    const int port = rigctld.address().section(QLatin1Char(':'), 1).toInt();
    writeConfig("rigctl = off\n");
    if (running) {
        startServer(RadioSettings{});
        serveRigctl();
    }
    SettingsWindow window(QStringLiteral(CIV_COMMANDER));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(text(window, "rigctlState"),
                 running ? QStringLiteral("off") : QStringLiteral("not running"));
    shareAt(window, port);
    const QString taken = QStringLiteral("%1: ").arg(rigctld.address());
    const QString warning = text(window, "rigctlWarning");
    // The text between the address and the hint is the system's own reason, which varies, so only
    // the beginning and the end are compared.
    QVERIFY2(warning.startsWith(QStringLiteral("civ-commander cannot listen there: ") + taken) &&
                 warning.endsWith(QStringLiteral(" (is a rigctld running?)")),
             qPrintable(warning));

    QVERIFY(window.save());
    // Lets the save finish before the window goes out of scope, also in the row without a server,
    // which ends here.
    QTRY_VERIFY(!window.isSaving());
    if (!running)
        return;
    const QString message = text(window, "message");
    QVERIFY2(message.startsWith(QStringLiteral("Saved, but other programs cannot reach the "
                                               "radio; the server answers: ")) &&
                 message.contains(QStringLiteral("rigctl: not serving: ") + taken),
             qPrintable(message));
    QVERIFY(!shownAsSuccess(window, "message"));
    // The status must keep saying so by itself, independent of the message, which goes with the
    // next edit.
    QTRY_VERIFY(text(window, "rigctlState").startsWith(QStringLiteral("not serving: ") + taken));
    QVERIFY(!shownAsSuccess(window, "rigctlState"));
    QCOMPARE(text(window, "serverState"), QStringLiteral("running"));
}

void TestSettingsWindow::sharingBeyondThisComputer_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("warned");
    QTest::addColumn<bool>("saved");
    QTest::newRow("the loopback") << "127.0.0.1" << false << true;
    QTest::newRow("IPv6's loopback") << "::1" << false << true;
    QTest::newRow("every network") << "0.0.0.0" << true << true;
    QTest::newRow("a LAN address") << "192.0.2.7" << true << true;
    // Even a name that means this computer is refused, because only IP addresses are taken.
    QTest::newRow("a host name") << "localhost" << false << false;
    QTest::newRow("nothing") << "" << false << false;
}

// Another address than the loopback is shown with the warning that anyone who reaches it can
// key the transmitter; one that is no IP address is not saved, as the server would refuse it.
void TestSettingsWindow::sharingBeyondThisComputer()
{
    QFETCH(QString, address);
    QFETCH(bool, warned);
    QFETCH(bool, saved);
    SettingsWindow window(QStringLiteral(CIV_COMMANDER));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    shareAt(window, 0);
    auto* edit = window.findChild<QLineEdit*>(QStringLiteral("rigctlAddress"));
    edit->selectAll();
    QTest::keyClicks(edit, address);
    // With an empty address keyClicks() types nothing, so the selected old text would stay; Delete
    // removes it.
    if (address.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
    QCOMPARE(
        text(window, "rigctlWarning")
            .contains(QStringLiteral("anyone who reaches %1 can key the transmitter").arg(address)),
        warned);
    // Leaves the sharing tab before saving, so that the check at the end can show that a refused
    // save brings the user back to it, at index 2.
    window.findChild<QTabWidget*>()->setCurrentIndex(0);
    QCOMPARE(window.save(), saved);
    QTRY_VERIFY(!window.isSaving());
    QCOMPARE(configText().contains("rigctl-address = " + address.toUtf8() + "\n"),
             saved && address != QStringLiteral("127.0.0.1"));
    if (!saved) {
        QCOMPARE(text(window, "message"),
                 QStringLiteral("Not saved: the address for other programs must be an IP "
                                "address, such as 127.0.0.1 (this computer only)"));
        QCOMPARE(window.findChild<QTabWidget*>()->currentIndex(), 2);
    }
}

// Supplies main() with a QApplication, which the widgets need. The moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestSettingsWindow)
#include "test_settingswindow.moc"
