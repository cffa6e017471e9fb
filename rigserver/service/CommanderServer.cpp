#include "CommanderServer.h"

#include "AnsiCodec.h"
#include "CommanderError.h"
#include "DdeServiceLock.h"
#include "DdeSocketPath.h"
#include "ExecuteCommand.h"
#include "ItemFormat.h"
#include "LocaleDecimalSeparator.h"
#include "Log.h"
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

CommanderServer::CommanderServer(const RadioSettings& settings, RegistryStore& registry,
                                 QObject* parent)
    : QObject(parent), m_settings(settings), m_dde(ServiceNames::service), m_sequences(registry)
{
    connect(&m_dde, &DdeServer::executeReceived, this,
            [this](quint64, const QString& topic, const QByteArray& command) {
                onExecute(topic, command);
            });
}

CommanderServer::~CommanderServer()
{
    // The radio goes first, so no queued reading arrives at a closed service.
    m_radio.reset();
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
    startRadio();
    return Start::Serving;
}

void CommanderServer::setRadio(const RadioSettings& settings)
{
    if (!m_radio || settings == m_settings)
        return;
    // The old radio is closed before the new one opens: they may share a port.
    m_radio.reset();
    m_settings = settings;
    m_published.reset();
    startRadio();
    Log::info(QStringLiteral("radio switched to ") + m_radioDescription);
}

void CommanderServer::startRadio()
{
    std::unique_ptr<Radio> radio = Radio::create(m_settings);
    m_radioDescription = radio->description();
    m_radioProblem = QStringLiteral("not opened yet");
    m_radio = std::make_unique<RadioThread>(std::move(radio), m_settings.pollMs);
    // The radio thread is the receiver, so a reading still queued when it goes is dropped.
    const RadioWorker* worker = m_radio->worker();
    RadioThread* context = m_radio.get();
    connect(worker, &RadioWorker::stateChanged, context,
            [this](const RadioState& state) { publishState(state); });
    connect(worker, &RadioWorker::radioLost, context,
            [this](const QString& reason) { publishLoss(reason); });
    connect(worker, &RadioWorker::radioFound, context, [this](const QString& description) {
        m_radioProblem.clear();
        Log::info(QStringLiteral("radio ready: ") + description);
    });
    m_radio->start();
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
    runSteps(steps, finish);
}

void CommanderServer::runSteps(const QList<RigStep>& steps, const RadioWorker::Done& done)
{
    perform(
        [steps](Radio& radio) {
            for (const RigStep& step : steps)
                radio.apply(step);
        },
        true, done);
}

void CommanderServer::perform(const RadioWorker::Action& action, bool needsOpen,
                              const RadioWorker::Done& done)
{
    if (!m_radio) {
        done(QStringLiteral("the server is not running"));
        return;
    }
    m_radio->perform(action, needsOpen, this, done);
}

void CommanderServer::pollFigures(const std::function<void(const PollFigures&)>& done)
{
    if (m_radio)
        m_radio->figures(this, done);
    else
        done(PollFigures{});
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

void CommanderServer::publishLoss(const QString& reason)
{
    Log::warning(QStringLiteral("radio lost: ") + reason + QStringLiteral(" (retrying)"));
    m_radioProblem = reason;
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
