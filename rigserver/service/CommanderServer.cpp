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
    connect(&m_dde, &DdeServer::executeReceived, this, &CommanderServer::onExecute);
    // A client that has gone wants no backlog run; its last execute, which it saw accepted,
    // still runs (as one sent by dde-client, which leaves at once).
    connect(&m_dde, &DdeServer::conversationEnded, this, [this](quint64 conversation) {
        m_hub.forget({RigClient::Kind::Dde, conversation}, true);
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

void CommanderServer::execute(const QByteArray& command, const RigClient& client)
{
    const std::optional<int> index = ExecuteCommand::sequenceIndex(command);
    if (!index) {
        Log::warning(QStringLiteral("ignored execute command ") + printable(command));
        return;
    }
    RigWork work;
    work.client = client;
    runSequence(*index, std::move(work));
}

void CommanderServer::runSequence(int index, RigWork work)
{
    const auto finish = [this, index, done = std::move(work.done)](const QString& error) {
        if (error.isEmpty())
            Log::info(QStringLiteral("ran command sequence ") + QString::number(index));
        else
            Log::warning(QStringLiteral("command sequence ") + QString::number(index) +
                         QStringLiteral(" not run: ") + error);
        emit sequenceFinished(index, error);
        if (done)
            done(error);
    };
    try {
        work.steps = m_sequences.steps(index);
    } catch (const CommanderError& error) {
        finish(error.message());
        return;
    }
    // A repeat of a click still waiting takes its place.
    work.what = QStringLiteral("sequence ") + QString::number(index);
    work.needsOpen = true;
    work.done = finish;
    m_hub.perform(std::move(work));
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

void CommanderServer::onExecute(quint64 conversation, const QString& topic,
                                const QByteArray& command)
{
    if (topic.compare(ServiceNames::serverTopic, Qt::CaseInsensitive) != 0) {
        Log::warning(QStringLiteral("ignored execute command on topic ") + topic);
        return;
    }
    execute(command, {RigClient::Kind::Dde, conversation});
}

void CommanderServer::setItem(const QString& topic, const QString& item, const QString& text)
{
    m_dde.setValue(topic, item, AnsiCodec::encode(text));
}
