#include "CommanderError.h"
#include "Radio.h"
#include "RadioCheck.h"
#include "RigctldProcess.h"
#include "SilentPort.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <grp.h>
#include <sys/prctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

Q_DECLARE_METATYPE(RadioSettings)
Q_DECLARE_METATYPE(SerialLines)

namespace
{
RadioSettings hamlib(int model, const QString& device = QString())
{
    RadioSettings settings;
    settings.kind = RadioSettings::Kind::Hamlib;
    settings.model = model;
    settings.device = device;
    return settings;
}

// program with arguments as another user than root, who may open any file whatever its mode:
// whether it exited with 0, and what it printed.
RadioCheck::Result runAsUnprivilegedUser(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setChildProcessModifier([] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
    });
    process.start(program, arguments);
    process.waitForFinished();
    const bool ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    QString text = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    if (!ok && text.isEmpty())
        text = process.errorString() + QLatin1Char(' ') +
               QString::fromUtf8(process.readAllStandardError()).trimmed();
    return {ok, text};
}
} // namespace

// The radio check behind `civ-commander --test`, the control command "test" and the settings
// window's Test button: what it read, or what went wrong in words, within its time limit.
class TestRadioCheck : public QObject
{
    Q_OBJECT

private slots:
    void readsTheRadio_data();
    void readsTheRadio();
    void rigctldByHostAndPort();
    void portWithoutPermission();
    void radioThatNeverAnswers();
    void serialLinesReachThePort_data();
    void serialLinesReachThePort();
    void heldLinesReachThePort_data();
    void heldLinesReachThePort();
};

void TestRadioCheck::readsTheRadio_data()
{
    QTest::addColumn<RadioSettings>("settings");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("text");
    QTest::newRow("simulated") << RadioSettings{} << true << "14.074000 MHz USB";
    QTest::newRow("hamlib's dummy rig") << hamlib(1) << true << "145.000000 MHz FM";
    QTest::newRow("no such port")
        << hamlib(3073, QStringLiteral("/dev/serial/by-id/usb-none-if00")) << false
        << "there is no port /dev/serial/by-id/usb-none-if00 (is the radio's cable plugged in "
           "and the radio switched on?)";
    QTest::newRow("hamlib's own error")
        << hamlib(999999) << false << "hamlib knows no model 999999";
}

void TestRadioCheck::readsTheRadio()
{
    QFETCH(RadioSettings, settings);
    QFETCH(bool, ok);
    QFETCH(QString, text);
    const RadioCheck::Result result =
        RadioCheck::inChildProcess(QStringLiteral(CIV_COMMANDER), settings);
    QCOMPARE(result.text, text);
    QCOMPARE(result.ok, ok);
}

void TestRadioCheck::rigctldByHostAndPort()
{
    RigctldProcess rigctld;
    QVERIFY(rigctld.start());
    // rigctld gives no sign when it listens; its first answer is the sign.
    QTRY_VERIFY(rigctld.rigctl({QStringLiteral("F"), QStringLiteral("7074000")}).has_value());
    const RadioCheck::Result result =
        RadioCheck::inChildProcess(QStringLiteral(CIV_COMMANDER), hamlib(2, rigctld.address()));
    QCOMPARE(result.text, QStringLiteral("7.074000 MHz FM"));
    QVERIFY(result.ok);
}

void TestRadioCheck::portWithoutPermission()
{
    // The port and a copy of the program in a folder that any user can reach: the build may
    // lie in a private one, such as a home folder of mode 0700.
    QTemporaryDir folder;
    QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                     QFile::ExeOwner | QFile::ReadOther |
                                                     QFile::ExeOther));
    const QString program = folder.filePath(QStringLiteral("civ-commander"));
    QVERIFY(QFile::copy(QStringLiteral(CIV_COMMANDER), program));
    const RadioCheck::Result runs = runAsUnprivilegedUser(program, {QStringLiteral("--version")});
    if (!runs.ok)
        QSKIP(qPrintable(
            QStringLiteral("an unprivileged user cannot run %1: %2").arg(program, runs.text)));
    const QString port = folder.filePath(QStringLiteral("ttyUSB0"));
    QFile file(port);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.setPermissions(QFileDevice::Permissions()));

    const RadioCheck::Result result =
        runAsUnprivilegedUser(program, RadioCheck::testArguments(hamlib(3073, port)));
    QVERIFY2(result.text.startsWith(QStringLiteral("permission denied on ") + port),
             qPrintable(result.text));
    QVERIFY(result.text.contains(QStringLiteral("the group dialout")));
    QVERIFY(!result.ok);
}

void TestRadioCheck::radioThatNeverAnswers()
{
    // Hamlib would wait out its retries for many seconds.
    SilentPort port;
    QVERIFY(!port.path().isEmpty());
    QElapsedTimer clock;
    clock.start();
    const RadioCheck::Result result =
        RadioCheck::inChildProcess(QStringLiteral(CIV_COMMANDER), hamlib(3073, port.path()));
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(result.text, RadioCheck::noAnswerText());
    QVERIFY(!result.ok);
    // The check is cut off at its limit, long before hamlib would give up by itself.
    QVERIFY2(elapsed < 3 * RadioCheck::timeLimitMs, qPrintable(QString::number(elapsed)));
}

void TestRadioCheck::serialLinesReachThePort_data()
{
    QTest::addColumn<bool>("byTheCheck");
    QTest::newRow("by the check") << true;
    QTest::newRow("by the server's radio") << false;
}

// The serial settings reach the port, through the check's arguments and through the radio
// that the server makes of its settings: the hardware handshake, which a pseudo-terminal shows.
void TestRadioCheck::serialLinesReachThePort()
{
    QFETCH(bool, byTheCheck);
    SilentPort port;
    QVERIFY(!port.path().isEmpty());
    RadioSettings settings = hamlib(3073, port.path());
    settings.lines.handshake = SerialLines::Handshake::Hardware;
    const auto handshake = [&port] { return port.flags(&termios::c_cflag) & CRTSCTS; };
    QCOMPARE(handshake(), 0u);
    QProcess check;
    std::thread radio;
    if (byTheCheck) {
        check.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        check.start(QStringLiteral(CIV_COMMANDER), RadioCheck::testArguments(settings));
    } else {
        radio = std::thread([settings] {
            try {
                Radio::create(settings)->open();
            } catch (const CommanderError&) {
            }
        });
    }
    QTRY_COMPARE_WITH_TIMEOUT(handshake(), tcflag_t(CRTSCTS), RadioCheck::timeLimitMs);
    port.close();
    if (radio.joinable())
        radio.join();
    else
        QVERIFY(check.waitForFinished());
}

void TestRadioCheck::heldLinesReachThePort_data()
{
    QTest::addColumn<SerialLines>("lines");
    QTest::newRow("DTR held on") << SerialLines{SerialLines::Hold::On};
    QTest::newRow("RTS held off") << SerialLines{SerialLines::Hold::Model, SerialLines::Hold::Off};
}

// A pseudo-terminal has no DTR or RTS to hold: hamlib says so when it sets them up, at once,
// where otherwise it would wait for the radio.
void TestRadioCheck::heldLinesReachThePort()
{
    QFETCH(SerialLines, lines);
    SilentPort port;
    QVERIFY(!port.path().isEmpty());
    RadioSettings settings = hamlib(3073, port.path());
    settings.lines = lines;
    const RadioCheck::Result result =
        RadioCheck::inChildProcess(QStringLiteral(CIV_COMMANDER), settings);
    QCOMPARE(result.text,
             QStringLiteral("opening hamlib model 3073 (%1): IO error").arg(port.path()));
    QVERIFY(!result.ok);
}

QTEST_GUILESS_MAIN(TestRadioCheck)
#include "test_radiocheck.moc"
