/*
 * Runs one radio check at a time and reports its result through finished(). test() hands the
 * settings to the running server when that server uses the same port, and otherwise starts a
 * thread that runs the check in a child process. Both routes end in finish(), which makes way for
 * the next check.
 */
#include "RadioTester.h"

#include "AsyncControlRequest.h"
#include "CommanderOptions.h"

#include <QFileInfo>

namespace
{
// Time for the answer to travel, beyond the server's own limit.
constexpr int kServerSlackMs = 3000;
} // namespace

RadioTester::RadioTester(QString program, QObject* parent)
    : QObject(parent), m_program(std::move(program))
{
}

RadioTester::~RadioTester()
{
    if (m_thread)
        m_thread->wait();
}

void RadioTester::test(const RadioSettings& settings, const ServerStatus::Snapshot& server)
{
    if (m_busy)
        return;
    m_busy = true;
    if (server.running && samePort(settings, server.device))
        testThroughServer(settings);
    else
        testHere(settings);
}

bool RadioTester::samePort(const RadioSettings& settings, const QString& device)
{
    if (settings.kind != RadioSettings::Kind::Hamlib || settings.device.isEmpty() ||
        !settings.device.startsWith(QLatin1Char('/')))
        return false;
    // Equal names match even when the path does not exist. Otherwise links are resolved, so a link
    // to /dev/ttyUSB0 matches /dev/ttyUSB0 itself.
    if (settings.device == device)
        return true;
    const QString mine = QFileInfo(settings.device).canonicalFilePath();
    return !mine.isEmpty() && mine == QFileInfo(device).canonicalFilePath();
}

void RadioTester::testHere(const RadioSettings& settings)
{
    // The thread and the handler share the result: the thread fills it before finished is emitted,
    // and the handler then reads it.
    auto result = std::make_shared<RadioCheck::Result>();
    m_thread.reset(QThread::create([program = m_program, settings, result] {
        *result = RadioCheck::inChildProcess(program, settings);
    }));
    connect(m_thread.get(), &QThread::finished, this, [this, result] { finish(*result); });
    m_thread->start();
}

void RadioTester::testThroughServer(const RadioSettings& settings)
{
    QStringList words{QStringLiteral("test")};
    for (const auto& [key, value] : CommanderOptions::radioSettings(settings))
        words.append(key + QLatin1Char('=') + value);
    AsyncControlRequest::send(words, RadioCheck::serverLimitMs + kServerSlackMs, this,
                              [this](const ControlClient::Answer& answer) {
                                  finish({answer.ok, answer.text});
                              });
}

void RadioTester::finish(const RadioCheck::Result& result)
{
    // Cleared before the signal, so a receiver already sees isBusy() as false.
    m_busy = false;
    emit finished(result);
}
