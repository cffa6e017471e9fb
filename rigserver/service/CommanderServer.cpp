#include "CommanderServer.h"

#include "AnsiCodec.h"
#include "CommanderError.h"
#include "DdeServiceLock.h"
#include "DdeSocketPath.h"
#include "ExecuteCommand.h"
#include "ItemFormat.h"
#include "LocaleDecimalSeparator.h"
#include "Log.h"
#include "RigHub.h"
#include "ServiceNames.h"

#include <utility>

namespace
{
constexpr qsizetype kShownCommandBytes = 40;

// A received command as a log line may show it, in double quotes: printable ASCII, the rest
// (quotes and backslashes too) as \xNN, cut short.
QString printable(const QByteArray& command)
{
    QString text;
    for (char byte : command.left(kShownCommandBytes)) {
        const auto code = static_cast<unsigned char>(byte);
        if (code >= 0x20 && code < 0x7F && code != '\\' && code != '"')
            text += QLatin1Char(byte);
        else
            text += QStringLiteral("\\x%1").arg(code, 2, 16, QLatin1Char('0'));
    }
    if (command.size() > kShownCommandBytes)
        text += QStringLiteral("... (%1 bytes)").arg(command.size());
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// True when another process holds the service's lock, i.e. another server of this user runs
// or is starting right now.
bool serviceHeld()
{
    QString error;
    const QString path = DdeSocketPath::lockPath(ServiceNames::service, &error);
    DdeServiceLock probe;
    return !path.isEmpty() && !probe.acquire(path, &error);
}
} // namespace

const QString CommanderServer::noRadioText = QStringLiteral("No radio");

CommanderServer::CommanderServer(RigHub& hub, RegistryStore& registry, QObject* parent)
    : QObject(parent), m_hub(hub), m_dde(ServiceNames::service), m_sequences(registry)
{
    connect(&m_dde, &DdeServer::executeReceived, this,
            [this](quint64, const QString& topic, const QByteArray& command) {
                onExecute(topic, command);
            });
    connect(&m_hub, &RigHub::stateChanged, this, &CommanderServer::publishState);
    connect(&m_hub, &RigHub::radioLost, this, &CommanderServer::publishLoss);
}

CommanderServer::~CommanderServer()
{
    m_dde.close();
}

CommanderServer::Start CommanderServer::start()
{
    if (!m_dde.listen()) {
        m_error = m_dde.errorString();
        return serviceHeld() ? Start::AlreadyServed : Start::Failed;
    }
    m_separator = LocaleDecimalSeparator();
    // Every item exists from the start, so clients can link to it before the first reading.
    setItem(ServiceNames::uiTopic, ServiceNames::freqItem, QString());
    for (const QString& item :
         {ServiceNames::modeItem, ServiceNames::sMeterItem, ServiceNames::sMeterStringItem})
        setItem(ServiceNames::serverTopic, item, QString());
    setItem(ServiceNames::serverTopic, ServiceNames::commandItem, QStringLiteral("Ready"));
    try {
        if (m_sequences.seedIfMissing())
            Log::info(QStringLiteral("wrote the example command sequences"));
    } catch (const CommanderError& error) {
        Log::error(QStringLiteral("command sequences not seeded: ") + error.message());
    }
    if (m_hub.state())
        publishState(*m_hub.state());
    return Start::Serving;
}

void CommanderServer::execute(const QByteArray& command)
{
    const std::optional<int> index = ExecuteCommand::sequenceIndex(command);
    if (!index) {
        Log::warning(QStringLiteral("ignored execute command ") + printable(command));
        return;
    }
    runSequence(*index, [](const QString&) {});
}

void CommanderServer::runSequence(int index, const RadioWorker::Done& done)
{
    const auto finish = [this, index, done](const QString& error) {
        if (error.isEmpty())
            Log::info(QStringLiteral("ran command sequence ") + QString::number(index));
        else
            Log::warning(QStringLiteral("command sequence ") + QString::number(index) +
                         QStringLiteral(" not run: ") + error);
        emit sequenceFinished(index, error);
        done(error);
    };
    QList<RigStep> steps;
    try {
        steps = m_sequences.steps(index);
    } catch (const CommanderError& error) {
        finish(error.message());
        return;
    }
    m_hub.runSteps(steps, finish);
}

void CommanderServer::publishState(const RadioState& state)
{
    // Only the items whose reading changed, so an item set by hand stays until its own
    // reading changes.
    const std::optional<RadioState> last = std::exchange(m_published, state);
    if (!last || last->frequencyHz != state.frequencyHz)
        setItem(ServiceNames::uiTopic, ServiceNames::freqItem,
                ItemFormat::frequency(state.frequencyHz));
    if (!last || last->mode != state.mode)
        setItem(ServiceNames::serverTopic, ServiceNames::modeItem, state.mode);
    if (!last || last->strengthDb != state.strengthDb) {
        setItem(ServiceNames::serverTopic, ServiceNames::sMeterItem,
                ItemFormat::levelText(ItemFormat::sMeterLevel(state.strengthDb), m_separator));
        setItem(ServiceNames::serverTopic, ServiceNames::sMeterStringItem,
                ItemFormat::sMeterString(state.strengthDb));
    }
}

void CommanderServer::publishLoss()
{
    m_published.reset();
    setItem(ServiceNames::serverTopic, ServiceNames::modeItem, noRadioText);
    setItem(ServiceNames::serverTopic, ServiceNames::sMeterItem, QStringLiteral("0"));
    setItem(ServiceNames::serverTopic, ServiceNames::sMeterStringItem, noRadioText);
}

void CommanderServer::onExecute(const QString& topic, const QByteArray& command)
{
    if (topic.compare(ServiceNames::serverTopic, Qt::CaseInsensitive) != 0) {
        Log::warning(QStringLiteral("ignored execute command on topic ") + topic);
        return;
    }
    execute(command);
}

void CommanderServer::setItem(const QString& topic, const QString& item, const QString& text)
{
    m_dde.setValue(topic, item, AnsiCodec::encode(text));
}
