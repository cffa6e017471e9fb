/*
 * Picks a free port once, runs rigctld on it and queries it through separate rigctl processes that
 * connect to the same address.
 */
#include "RigctldProcess.h"

#include "TestEnvironment.h"

#include <QTcpServer>

namespace
{
quint16 freePort()
{
    // Port 0 lets the system choose; the probe's destructor closes the port on return, so that
    // rigctld can bind it.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}
} // namespace

RigctldProcess::RigctldProcess() : m_port(freePort()) {}

RigctldProcess::~RigctldProcess()
{
    stop();
}

bool RigctldProcess::start()
{
    m_process.start(TestEnvironment::hostProgram(QStringLiteral("rigctld")),
                    {QStringLiteral("-m"), QStringLiteral("1"), QStringLiteral("-T"),
                     QStringLiteral("127.0.0.1"), QStringLiteral("-t"), QString::number(m_port)});
    return m_process.waitForStarted();
}

void RigctldProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    // Without this wait, a start() right after could find the old process still running.
    m_process.waitForFinished();
}

QString RigctldProcess::address() const
{
    return QStringLiteral("127.0.0.1:") + QString::number(m_port);
}

std::optional<QString> RigctldProcess::rigctl(const QStringList& words) const
{
    ChildProcess process;
    process.start(
        TestEnvironment::hostProgram(QStringLiteral("rigctl")),
        QStringList{QStringLiteral("-m"), QStringLiteral("2"), QStringLiteral("-r"), address()} +
            words);
    // A failed start, a timeout, a crash or a nonzero exit code each yield nothing.
    if (!process.waitForFinished() || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}
