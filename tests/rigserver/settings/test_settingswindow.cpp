#include "CommanderServer.h"
#include "ControlClient.h"
#include "ControlServer.h"
#include "RadioCheck.h"
#include "RadioPage.h"
#include "RegistryStore.h"
#include "RigHub.h"
#include "RigctldProcess.h"
#include "SequencePage.h"
#include "SequenceStore.h"
#include "ServiceNames.h"
#include "SettingsWindow.h"
#include "StepParser.h"
#include "TestEnvironment.h"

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
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

Q_DECLARE_METATYPE(RadioSettings)

namespace
{
constexpr int kTestWaitMs = 3 * RadioCheck::timeLimitMs;

RadioSettings hamlib(int model, const QString& device)
{
    RadioSettings settings;
    settings.kind = RadioSettings::Kind::Hamlib;
    settings.model = model;
    settings.device = device;
    return settings;
}

void setSequenceValue(const QString& name, RegType type, const QByteArray& data)
{
    RegKey key;
    QCOMPARE(
        RegistryStore::currentUser().createKey(SequenceStore::keyPath, RegAccess::AllAccess, key),
        RegStatus::Success);
    QCOMPARE(key.setValue(name, type, data), RegStatus::Success);
}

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
    auto* widget = window.findChild<QAbstractButton*>(QLatin1String(button));
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(8, widget->height() / 2));
}

QString text(QWidget& window, const char* label)
{
    return window.findChild<QLabel*>(QLatin1String(label))->text();
}

// A pseudo-terminal with nothing behind it: a port on which no radio answers.
class SilentPort
{
public:
    SilentPort() : m_master(::posix_openpt(O_RDWR | O_NOCTTY))
    {
        if (m_master >= 0 && ::grantpt(m_master) == 0 && ::unlockpt(m_master) == 0)
            m_path = QString::fromLocal8Bit(::ptsname(m_master));
    }
    ~SilentPort() { ::close(m_master); }
    Q_DISABLE_COPY_MOVE(SilentPort)
    QString path() const { return m_path; }

private:
    int m_master = -1;
    QString m_path;
};
} // namespace

// The settings window, offscreen, against real parts: the registry stand-in, the config file,
// civ-commander --test, hamlib's dummy rig, rigctld and an in-process server.
class TestSettingsWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void radioChosenFromTheListIsSavedAndShownAgain();
    void sequenceTableRoundTripsEveryFormAndType();
    void badStepsRefuseToSave_data();
    void badStepsRefuseToSave();
    void testSaysWhatItReadOrWhatWentWrong_data();
    void testSaysWhatItReadOrWhatWentWrong();
    void rigctldByHostAndPort();
    void serverTestsThePortItHolds();
    void runRunsTheStepsOnScreen();
    void startButtonStartsTheServer();

private:
    void startServer(const RadioSettings& settings);
    void test(SettingsWindow& window, const RadioSettings& settings);

    std::unique_ptr<TestEnvironment> m_environment;
    std::unique_ptr<RigHub> m_hub;
    std::unique_ptr<CommanderServer> m_server;
    std::unique_ptr<ControlServer> m_control;
};

void TestSettingsWindow::init()
{
    m_environment = std::make_unique<TestEnvironment>();
}

void TestSettingsWindow::cleanup()
{
    m_control.reset();
    m_server.reset();
    m_hub.reset();
    m_environment.reset();
}

void TestSettingsWindow::startServer(const RadioSettings& settings)
{
    m_hub = std::make_unique<RigHub>(settings);
    m_server = std::make_unique<CommanderServer>(*m_hub, RegistryStore::currentUser());
    QCOMPARE(m_server->start(), CommanderServer::Start::Serving);
    m_hub->start();
    m_control = std::make_unique<ControlServer>(*m_server, *m_hub);
    QString error;
    QVERIFY2(m_control->listen(&error), qPrintable(error));
}

// Shows settings, presses Test and waits for its result.
void TestSettingsWindow::test(SettingsWindow& window, const RadioSettings& settings)
{
    window.findChild<RadioPage*>()->setSettings(settings);
    auto* result = window.findChild<QLabel*>(QStringLiteral("testResult"));
    result->clear();
    click(window, "test");
    QTRY_VERIFY_WITH_TIMEOUT(!result->text().isEmpty() &&
                                 !result->text().startsWith(QStringLiteral("Testing")),
                             kTestWaitMs);
}

void TestSettingsWindow::radioChosenFromTheListIsSavedAndShownAgain()
{
    RadioSettings expected = hamlib(3073, QStringLiteral("/dev/ttyUSB0"));
    expected.speed = 19200;
    expected.civAddress = 0x94;
    expected.pollMs = 500;
    {
        SettingsWindow window(QStringLiteral(CIV_COMMANDER));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!window.isModified());
        click(window, "hamlib");
        QTest::keyClicks(window.findChild<QLineEdit*>(QStringLiteral("find")),
                         QStringLiteral("7300"));
        auto* models = window.findChild<QTableView*>(QStringLiteral("models"));
        QCOMPARE(models->model()->rowCount(), 1);
        models->selectRow(0);
        QCOMPARE(text(window, "chosenModel"),
                 QStringLiteral("Chosen: Icom IC-7300 (hamlib model 3073, Stable)"));
        auto* port = window.findChild<QComboBox*>(QStringLiteral("port"));
        port->setEditText(QStringLiteral("/dev/ttyUSB0"));
        auto* speed = window.findChild<QComboBox*>(QStringLiteral("speed"));
        speed->setCurrentIndex(speed->findData(19200));
        window.findChild<QSpinBox*>(QStringLiteral("civAddress"))->setValue(0x94);
        window.findChild<QSpinBox*>(QStringLiteral("pollInterval"))->setValue(500);
        QVERIFY(window.isModified());
        QVERIFY(window.save());
        QCOMPARE(text(window, "message"),
                 QStringLiteral("Saved. The server takes this radio when it starts."));
        QVERIFY(!window.isModified());
    }
    CommanderOptions server;
    server.readConfig(CommanderOptions::defaultConfigPath());
    QCOMPARE(server.radio, expected);
    SettingsWindow again(QStringLiteral(CIV_COMMANDER));
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    QCOMPARE(again.findChild<RadioPage*>()->settings(), expected);
    QVERIFY(again.findChild<QRadioButton*>(QStringLiteral("hamlib"))->isChecked());
    QVERIFY(!again.isModified());
}

void TestSettingsWindow::sequenceTableRoundTripsEveryFormAndType()
{
    setSequenceValue(QStringLiteral("SequenceName_0"), RegType::Sz, QByteArray("FT8 20m\0", 8));
    setSequenceValue(QStringLiteral("SequenceFunction_0"), RegType::Sz,
                     QByteArray("FT8 \x80 20 m|more\0", 16));
    setSequenceValue(QStringLiteral("SequenceSteps_0"), RegType::MultiSz,
                     QByteArray("set_freq 14074000\0M PKTUSB 3000\0\0", 33));
    setSequenceValue(QStringLiteral("SequenceName_1"), RegType::ExpandSz,
                     QByteArray("%CALL%\0", 7));
    setSequenceValue(QStringLiteral("SequenceSteps_1"), RegType::Sz,
                     QByteArray("F 7030000;set_mode CW 500;M CW 0\0", 33));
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
    QCOMPARE(sequenceValue(QStringLiteral("SequenceSteps_1")).type, RegType::Sz);

    // Edited, every sequence is written as the server and Vandrel read it.
    table->setCurrentCell(1, 0);
    window.findChild<QLineEdit*>(QStringLiteral("name"))->setText(QStringLiteral("CW 40m"));
    QCOMPARE(table->item(1, 0)->text(), QStringLiteral("CW 40m"));
    QVERIFY(window.save());
    QCOMPARE(sequenceValue(QStringLiteral("SequenceName_1")).data, QByteArray("CW 40m\0", 7));
    QCOMPARE(sequenceValue(QStringLiteral("SequenceSteps_1")).type, RegType::MultiSz);
    QCOMPARE(sequenceValue(QStringLiteral("SequenceSteps_1")).data,
             QByteArray("F 7030000\0set_mode CW 500\0M CW 0\0\0", 34));
    QStringList problems;
    const SequenceStore store(RegistryStore::currentUser());
    QCOMPARE(store.read(0, &problems), expected[0]);
    QCOMPARE(store.read(1, &problems).steps, expected[1].steps);
    QCOMPARE(store.read(2, &problems), expected[2]);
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
    QTest::newRow("frequency in MHz") << "CQ"
                                      << "F 7.074"
                                      << "line 1: bad frequency: 7.074";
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
        if (line > 0)
            QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClicks(editor, lines[line]);
    }
    // Checked as typed: the message under the editor, the bad line marked.
    QCOMPARE(text(window, "problem"), problem);
    QCOMPARE(table->item(4, 3)->text(), problem);
    QCOMPARE(editor->extraSelections().size(), problem.startsWith(QStringLiteral("line")) ? 1 : 0);

    table->setCurrentCell(0, 0);
    QVERIFY(!window.save());
    QCOMPARE(text(window, "message"), QStringLiteral("Not saved: button 5, ") + problem);
    QCOMPARE(table->currentRow(), 4);
    RegType type = RegType::None;
    quint32 size = 0;
    RegKey key;
    if (RegistryStore::currentUser().openKey(SequenceStore::keyPath, RegAccess::Read, key) ==
        RegStatus::Success)
        QCOMPARE(key.queryValue(u"SequenceName_4", type, size), RegStatus::FileNotFound);
    QVERIFY(window.isModified());
}

void TestSettingsWindow::testSaysWhatItReadOrWhatWentWrong_data()
{
    QTest::addColumn<RadioSettings>("settings");
    QTest::addColumn<QString>("result");
    QTest::newRow("hamlib's dummy rig")
        << hamlib(1, QString()) << "The radio answers: 145.000000 MHz FM";
    QTest::newRow("no such port")
        << hamlib(1035, QStringLiteral("/dev/serial/by-id/usb-FTDI_FT-991-if00"))
        << "there is no port /dev/serial/by-id/usb-FTDI_FT-991-if00 (is the radio's cable "
           "plugged in and the radio switched on?)";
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
    QTRY_VERIFY(rigctld.rigctl({QStringLiteral("F"), QStringLiteral("3573000")}).has_value());
    SettingsWindow window(QStringLiteral(CIV_COMMANDER));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    click(window, "rigctld");
    window.findChild<QLineEdit*>(QStringLiteral("host"))->setText(QStringLiteral("127.0.0.1"));
    window.findChild<QSpinBox*>(QStringLiteral("networkPort"))
        ->setValue(rigctld.address().section(QLatin1Char(':'), 1).toInt());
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
    test(window, hamlib(3073, port.path()));
    QCOMPARE(text(window, "testResult"), RadioCheck::noAnswerText());

    startServer(hamlib(1, port.path()));
    m_control->setTestProgram(QStringLiteral("/bin/echo"));
    QTRY_COMPARE(text(window, "radioAnswers"), QStringLiteral("yes"));
    test(window, hamlib(3073, port.path()));
    QCOMPARE(text(window, "testResult"),
             QStringLiteral("The radio answers: --test --config /dev/null --radio hamlib "
                            "--model 3073 --device ") +
                 port.path());
    // The server's own radio serves again afterwards.
    QTRY_COMPARE(text(window, "radioAnswers"), QStringLiteral("yes"));
}

void TestSettingsWindow::runRunsTheStepsOnScreen()
{
    RadioSettings simulated;
    simulated.pollMs = 20;
    startServer(simulated);
    SettingsWindow window(QStringLiteral(CIV_COMMANDER));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(text(window, "serverState"), QStringLiteral("running"));
    window.findChild<QTableWidget*>(QStringLiteral("sequences"))->setCurrentCell(9, 0);
    window.findChild<QPlainTextEdit*>(QStringLiteral("steps"))
        ->setPlainText(QStringLiteral("F 10138700\nM USB 3000"));
    click(window, "run");
    QTRY_COMPARE(text(window, "runResult"), QStringLiteral("Ran on the radio."));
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
    config.close();
    SettingsWindow window(QStringLiteral(CIV_COMMANDER));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(text(window, "serverState"), QStringLiteral("not running"));
    auto* start = window.findChild<QPushButton*>(QStringLiteral("startServer"));
    QVERIFY(start->isVisible());
    click(window, "startServer");
    const auto quit = qScopeGuard([] { ControlClient::request({QStringLiteral("quit")}); });
    QTRY_COMPARE_WITH_TIMEOUT(text(window, "serverState"), QStringLiteral("running"), 10000);
    QCOMPARE(text(window, "serverRadio"), QStringLiteral("simulated transceiver"));
    QVERIFY(!start->isVisible());
}

QTEST_MAIN(TestSettingsWindow)
#include "test_settingswindow.moc"
