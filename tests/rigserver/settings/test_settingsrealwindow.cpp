#include "ControlClient.h"
#include "HamlibModels.h"
#include "RigItemClient.h"
#include "ServiceNames.h"
#include "SettingsWindow.h"
#include "TestEnvironment.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTableView>
#include <QtTest>
#include <csignal>
#include <memory>
#include <sys/prctl.h>

using namespace ServiceNames;

namespace
{
constexpr int kSwitchWaitMs = 15000;

bool serving()
{
    return ControlClient::request({QStringLiteral("status")}, 1000).ok;
}

QString text(QWidget& window, const char* label)
{
    return window.findChild<QLabel*>(QLatin1String(label))->text();
}

void click(QWidget& window, const char* button)
{
    auto* widget = window.findChild<QAbstractButton*>(QLatin1String(button));
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(8, widget->height() / 2));
}

// Clicks the row of hamlib model number in the model table, as the user does.
bool clickModel(QWidget& window, int number)
{
    auto* view = window.findChild<QTableView*>(QStringLiteral("models"));
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        const QModelIndex index = view->model()->index(row, HamlibModels::Model);
        if (view->model()->index(row, HamlibModels::Number).data().toInt() != number)
            continue;
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
        return true;
    }
    return false;
}
} // namespace

// The settings window on a real X server beside a running civ-commander: pick hamlib's dummy
// rig, test it, save; the server switches without a restart and a client sees the new radio.
class TestSettingsRealWindow : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_environment = std::make_unique<TestEnvironment>();
        m_server.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_server.start(QStringLiteral(CIV_COMMANDER),
                       {QStringLiteral("--seed"), QStringLiteral("3"), QStringLiteral("--rigctl"),
                        QStringLiteral("off")});
        QVERIFY(m_server.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(serving(), 10000);
    }
    void cleanup()
    {
        ControlClient::request({QStringLiteral("quit")});
        QVERIFY(m_server.waitForFinished());
        m_environment.reset();
    }

    void pickTestSaveAndTheServerSwitches()
    {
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
        QTRY_COMPARE_WITH_TIMEOUT(
            text(window, "message"),
            QStringLiteral("Saved. The server answers: radio: hamlib model 1"), kSwitchWaitMs);
        QTRY_COMPARE(freq.text(), QStringLiteral("145.000000"));
        QTRY_COMPARE(mode.text(), QStringLiteral("FM"));
        QCOMPARE(freq.closes(), 0);
        QTRY_COMPARE(text(window, "serverRadio"), QStringLiteral("hamlib model 1"));
        QTRY_COMPARE(text(window, "radioAnswers"), QStringLiteral("yes"));
        QTRY_COMPARE(text(window, "conversations"), QStringLiteral("2"));
        QVERIFY(!window.isModified());
    }

private:
    std::unique_ptr<TestEnvironment> m_environment;
    QProcess m_server;
};

QTEST_MAIN(TestSettingsRealWindow)
#include "test_settingsrealwindow.moc"
