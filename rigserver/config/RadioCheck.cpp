/*
 * Tries out a radio's settings by opening the radio, reading its state once and turning the
 * outcome into a sentence for the user. The check runs either on the calling thread or in a child
 * process, which gets the same settings as command-line arguments and hands back its verdict
 * through its output and exit code. The child form can keep a time limit, because a process can be
 * killed while a hamlib call in it still blocks. Both forms share one text for a radio that stays
 * silent.
 */
#include "RadioCheck.h"

#include "CommanderError.h"
#include "CommanderOptions.h"
#include "ItemFormat.h"
#include "Radio.h"

#include <QFile>
#include <QProcess>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <hamlib/rig.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace
{
QString userName()
{
    const QString name = qEnvironmentVariable("USER");
    return name.isEmpty() ? QStringLiteral("$USER") : name;
}

// Says what keeps a serial port from being used, before hamlib would call it an I/O error.
void checkPort(const QString& path)
{
    // A missing file would fail access() as well, but only with the system's general wording, so
    // it is told apart first.
    if (!QFile::exists(path))
        throw CommanderError(QStringLiteral("there is no port %1 (is the radio's cable plugged "
                                            "in and the radio switched on?)")
                                 .arg(path));
    if (::access(QFile::encodeName(path).constData(), R_OK | W_OK) == 0)
        return;
    if (errno == EACCES || errno == EPERM)
        throw CommanderError(
            QStringLiteral("permission denied on %1: on Debian, serial ports belong to the group "
                           "dialout; add yourself with \"sudo adduser %2 dialout\", then log out "
                           "and in again")
                .arg(path, userName()));
    throw CommanderError(QStringLiteral("cannot use %1: %2")
                             .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
}

RadioCheck::Result read(const RadioSettings& settings)
{
    // Only a device written as an absolute path is examined as a file; other forms go to hamlib as
    // they are.
    if (settings.kind == RadioSettings::Kind::Hamlib &&
        settings.device.startsWith(QLatin1Char('/')))
        checkPort(settings.device);
    const std::unique_ptr<Radio> radio = Radio::create(settings);
    radio->open();
    const RadioState state = radio->readAll();
    radio->close();
    return {true, ItemFormat::frequency(state.frequencyHz) + QStringLiteral(" MHz ") + state.mode};
}
} // namespace

RadioCheck::Result RadioCheck::here(const RadioSettings& settings)
{
    try {
        return read(settings);
    } catch (const CommanderError& error) {
        // A timeout is recognised by hamlib's own wording at the end of the message, so words
        // added after that text would break the match.
        const QString timedOut = QString::fromUtf8(rigerror2(-RIG_ETIMEOUT)).trimmed();
        if (error.message().endsWith(timedOut))
            return {false, noAnswerText()};
        return {false, error.message()};
    }
}

// The kernel sends the death signal when the thread that started the child ends, not just the
// whole process, so the calling thread has to live through the check.
RadioCheck::Result RadioCheck::inChildProcess(const QString& program, const RadioSettings& settings,
                                              int limitMs)
{
    QProcess process;
    // A check still waiting for the radio must not outlive whoever asked for it.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process.start(program, testArguments(settings));
    // False covers both a program that did not start and a limit that ran out; the process state
    // tells them apart.
    if (!process.waitForFinished(limitMs)) {
        if (process.state() == QProcess::NotRunning)
            return {false,
                    QStringLiteral("cannot start %1: %2").arg(program, process.errorString())};
        process.kill();
        // Waits for the killed child to be gone, so that it no longer holds the port when the
        // caller goes on.
        process.waitForFinished();
        return {false, noAnswerText()};
    }
    QString text = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    if (text.isEmpty())
        text = QString::fromUtf8(process.readAllStandardError()).trimmed();
    const bool ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!ok && text.isEmpty())
        text = QStringLiteral("the radio check ended without a word");
    return {ok, text};
}

QStringList RadioCheck::testArguments(const RadioSettings& settings)
{
    // The null device reads as an empty config file, so no setting from a real one can mix with
    // those given here.
    QStringList arguments{QStringLiteral("--test"), QStringLiteral("--config"),
                          QStringLiteral("/dev/null")};
    for (const auto& [key, value] : CommanderOptions::radioSettings(settings))
        arguments << QStringLiteral("--") + key << value;
    return arguments;
}

QString RadioCheck::noAnswerText()
{
    return QStringLiteral("no answer from the radio (is it switched on? check the model, the "
                          "speed and the CI-V address)");
}
