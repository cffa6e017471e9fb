#include "ChildProcess.h"
#include "DdeClientConnection.h"
#include "DdeServer.h"
#include "ErrorBoxRecorder.h"
#include "HeldRegistryLock.h"
#include "Ravix.h"
#include "RegistryStore.h"
#include "TestEnvironment.h"
#include "XWindowTree.h"

#include <QAbstractNativeEventFilter>
#include <QtTest>
#include <csignal>
#include <xcb/xcb.h>

namespace
{
QString savedValue(const QString& name)
{
    RegKey key;
    RegValue value;
    if (RegistryStore::currentUser().openKey(QStringLiteral("\\Software\\Vandrel\\Ravix"),
                                             RegAccess::Read, key) != RegStatus::Success ||
        key.readValue(name, 64, value) != RegStatus::Success)
        return QString();
    return QString::fromLatin1(value.data.left(value.data.indexOf('\0')));
}

bool keyExists(const QString& path)
{
    RegKey key;
    return RegistryStore::currentUser().openKey(path, RegAccess::Read, key) == RegStatus::Success;
}

// Counts the X server's unmap and title notices for one window, as Qt receives them.
class XEventWatch : public QAbstractNativeEventFilter
{
    Q_DISABLE_COPY_MOVE(XEventWatch)

public:
    explicit XEventWatch(WId window) : m_window(xcb_window_t(window))
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~XEventWatch() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    int unmaps() const { return m_unmaps; }
    int titleChanges() const { return m_titleChanges; }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const int kind = event->response_type & ~0x80;
        if (kind == XCB_UNMAP_NOTIFY)
            m_unmaps +=
                reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window == m_window;
        if (kind == XCB_PROPERTY_NOTIFY) {
            const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            m_titleChanges += property->window == m_window && property->atom == XCB_ATOM_WM_NAME;
        }
        return false;
    }

private:
    xcb_window_t m_window;
    int m_unmaps = 0;
    int m_titleChanges = 0;
};

// The program ended as it does when its window is closed: exit code 0, the position saved.
void verifyEndedNormally(const QProcess& vandrel)
{
    QCOMPARE(vandrel.exitStatus(), QProcess::NormalExit);
    QCOMPARE(vandrel.exitCode(), 0);
    QCOMPARE(savedValue(QStringLiteral("Left")), QStringLiteral("189"));
    QCOMPARE(savedValue(QStringLiteral("WindowState")), QStringLiteral("0"));
}
} // namespace

// Checks with a real X server (Xvfb): window placement, the topmost switch, and the program
// ending normally on a termination signal.
class TestRealWindow : public QObject
{
    Q_OBJECT

private slots:
    void positionSurvivesARestart_data()
    {
        QTest::addColumn<QPoint>("movedTo"); // by the user in a first run; null: none
        QTest::addColumn<QPoint>("place");
        QTest::newRow("moved in the last run") << QPoint(250, 150) << QPoint(250, 150);
        // Stored by hand: the window shows although no size is stored.
        QTest::newRow("only Left stored") << QPoint() << QPoint(50, -1);
    }
    void positionSurvivesARestart()
    {
        QFETCH(QPoint, movedTo);
        QFETCH(QPoint, place);
        TestEnvironment environment;
        ErrorBoxRecorder errorBox;
        if (movedTo.isNull()) {
            RegKey key;
            QCOMPARE(RegistryStore::currentUser().createKey(
                         QStringLiteral("\\Software\\Vandrel\\Ravix"), RegAccess::AllAccess, key),
                     RegStatus::Success);
            QCOMPARE(key.setValue(QStringLiteral("Left"), RegType::Sz, QByteArray("50") + '\0'),
                     RegStatus::Success);
        } else {
            TRavix first;
            first.show();
            QVERIFY(QTest::qWaitForWindowExposed(&first));
            first.move(movedTo);
            QTRY_COMPARE(first.frameGeometry().topLeft(), movedTo);
            first.close();
        }
        QCOMPARE(savedValue(QStringLiteral("Left")), QString::number(place.x()));
        TRavix second;
        second.show();
        QVERIFY(QTest::qWaitForWindowExposed(&second));
        QTRY_COMPARE(second.frameGeometry().topLeft(), place);
        QCOMPARE(second.size(), QSize(414, 118));
        QVERIFY(errorBox.texts().isEmpty());
    }

    // Nothing but the stacking changes: the same X window, never unmapped, in its place.
    void alwaysOnTopKeepsTheNativeWindow()
    {
        TestEnvironment environment;
        TRavix window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QPoint place = window.pos();
        const WId id = window.winId();
        const XEventWatch watch(id);
        for (bool onTop : {true, false}) {
            window.cbAlwaysOnTop->click();
            QCOMPARE(bool(window.windowFlags() & Qt::WindowStaysOnTopHint), onTop);
            QCOMPARE(bool(window.windowHandle()->flags() & Qt::WindowStaysOnTopHint), onTop);
            QCOMPARE(window.winId(), id);
            QCOMPARE(window.pos(), place);
        }
        // The X server reports events in order: once the notice of a later title change is
        // in, any unmap that the switching caused has been seen.
        window.setWindowTitle(QStringLiteral("marker"));
        QTRY_VERIFY(watch.titleChanges() > 0);
        QCOMPARE(watch.unmaps(), 0);
    }

    void terminationSignalClosesNormally_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void terminationSignalClosesNormally()
    {
        QFETCH(int, signal);
        TestEnvironment environment;
        ChildProcess vandrel;
        vandrel.start(QStringLiteral(VANDREL_BINARY), {});
        QVERIFY(vandrel.waitForStarted());
        // The key appears while the window is built, after the handlers are in place.
        QTRY_VERIFY_WITH_TIMEOUT(keyExists(QStringLiteral("\\Software\\Vandrel")), 10000);
        ::kill(vandrel.processId(), signal);
        QVERIFY(vandrel.waitForFinished(10000));
        verifyEndedNormally(vandrel);
    }

    // A stopped server holds the first connection attempt for seconds, before the window is
    // ever shown.
    void stopDuringStartUpWithAHeldServer()
    {
        TestEnvironment environment;
        ChildProcess server;
        server.start(QStringLiteral(CIV_COMMANDER),
                     {QStringLiteral("--seed"), QStringLiteral("1")});
        QVERIFY(server.waitForStarted());
        // Held once it answers, its start-up (the registry's included) done.
        DdeClientConnection probe([](const QByteArray&) {}, [] {});
        QTRY_VERIFY_WITH_TIMEOUT(
            probe.open(QStringLiteral("CI-V Commander"), QStringLiteral("DDEServer")), 10000);
        ::kill(server.processId(), SIGSTOP);
        ChildProcess vandrel;
        vandrel.start(QStringLiteral(VANDREL_BINARY), {});
        QTRY_VERIFY_WITH_TIMEOUT(keyExists(QStringLiteral("\\Software\\Vandrel")), 10000);
        ::kill(vandrel.processId(), SIGTERM);
        const bool ended = vandrel.waitForFinished(10000);
        ::kill(server.processId(), SIGCONT);
        server.terminate();
        server.waitForFinished();
        QVERIFY(ended);
        verifyEndedNormally(vandrel);
    }

    // Another program holds the registry's write lock: the save at the end waits for it, with
    // the window already gone from the screen, as after a close.
    void stopWhileTheRegistryIsLocked()
    {
        TestEnvironment environment;
        ChildProcess vandrel;
        vandrel.start(QStringLiteral(VANDREL_BINARY), {});
        QString window;
        QTRY_VERIFY_WITH_TIMEOUT(
            !(window = XWindowTree::find(QStringLiteral("Vandrel 1.1.6"))).isEmpty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(XWindowTree::isViewable(window), 10000);
        HeldRegistryLock lock(RegistryStore::defaultPath());
        QVERIFY(lock.isHeld());
        ::kill(vandrel.processId(), SIGTERM);
        QTRY_VERIFY_WITH_TIMEOUT(!XWindowTree::isViewable(window), 10000);
        QCOMPARE(vandrel.state(), QProcess::Running); // still waiting to save
        lock.release();
        QVERIFY(vandrel.waitForFinished(10000));
        verifyEndedNormally(vandrel);
    }

    void stopWhileAnErrorBoxIsOpen()
    {
        TestEnvironment environment;
        DdeServer server(QStringLiteral("CI-V Commander"));
        server.setValue(QStringLiteral("DDEServer"), QStringLiteral("DDECommand"), QByteArray());
        server.setValue(QStringLiteral("DDEServer"), QStringLiteral("RadioSMeter"), "0.5");
        QVERIFY(server.listen());
        ChildProcess vandrel;
        vandrel.start(QStringLiteral(VANDREL_BINARY), {});
        QTRY_VERIFY_WITH_TIMEOUT(!XWindowTree::find(QStringLiteral("Vandrel 1.1.6")).isEmpty(),
                                 10000);
        // Another program is active, the readout's usual state.
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        server.setValue(QStringLiteral("DDEServer"), QStringLiteral("RadioSMeter"), "no number");
        // The error box, captioned with the application title.
        QTRY_VERIFY_WITH_TIMEOUT(!XWindowTree::find(QStringLiteral("Vandrel")).isEmpty(), 10000);
        ::kill(vandrel.processId(), SIGTERM);
        // Served meanwhile: the program may still talk to the server on its way out.
        QTRY_COMPARE_WITH_TIMEOUT(vandrel.state(), QProcess::NotRunning, 10000);
        verifyEndedNormally(vandrel);
    }
};

QTEST_MAIN(TestRealWindow)
#include "test_realwindow.moc"
