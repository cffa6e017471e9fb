#include "ErrorBoxRecorder.h"
#include "Ravix.h"
#include "RegistryStore.h"
#include "TestEnvironment.h"

#include <QProcess>
#include <QtTest>
#include <csignal>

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
} // namespace

// Checks with a real X server (Xvfb): window placement, the topmost switch, and the program
// ending normally on a termination signal.
class TestRealWindow : public QObject
{
    Q_OBJECT

private slots:
    void positionSurvivesARestart()
    {
        TestEnvironment environment;
        ErrorBoxRecorder errorBox;
        {
            TRavix first;
            first.show();
            QVERIFY(QTest::qWaitForWindowExposed(&first));
            first.move(250, 150);
            QTRY_COMPARE(first.frameGeometry().topLeft(), QPoint(250, 150));
            first.close();
        }
        QCOMPARE(savedValue(QStringLiteral("Left")), QStringLiteral("250"));
        TRavix second;
        second.show();
        QVERIFY(QTest::qWaitForWindowExposed(&second));
        QTRY_COMPARE(second.frameGeometry().topLeft(), QPoint(250, 150));
        QCOMPARE(second.size(), QSize(414, 118));
        QVERIFY(errorBox.texts().isEmpty());
    }

    void alwaysOnTopKeepsThePlace()
    {
        TestEnvironment environment;
        TRavix window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QPoint place = window.pos();
        for (bool onTop : {true, false}) {
            window.cbAlwaysOnTop->click();
            QCOMPARE(bool(window.windowFlags() & Qt::WindowStaysOnTopHint), onTop);
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QTRY_COMPARE(window.pos(), place);
        }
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
        QTemporaryDir emptyPath;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"), emptyPath.path());
        QProcess vandrel;
        vandrel.setProcessEnvironment(env);
        vandrel.start(QStringLiteral(VANDREL_BINARY), {});
        QVERIFY(vandrel.waitForStarted());
        // The key appears while the window is built, after the handlers are in place.
        QTRY_VERIFY_WITH_TIMEOUT(keyExists(QStringLiteral("\\Software\\Vandrel")), 10000);
        ::kill(vandrel.processId(), signal);
        QVERIFY(vandrel.waitForFinished(10000));
        QCOMPARE(vandrel.exitStatus(), QProcess::NormalExit);
        QCOMPARE(vandrel.exitCode(), 0);
        QCOMPARE(savedValue(QStringLiteral("Left")), QStringLiteral("189"));
        QCOMPARE(savedValue(QStringLiteral("WindowState")), QStringLiteral("0"));
    }
};

QTEST_MAIN(TestRealWindow)
#include "test_realwindow.moc"
