#include "RigHub.h"

#include "Log.h"
#include "Radio.h"

RigHub::RigHub(const RadioSettings& settings, QObject* parent)
    : QObject(parent), m_settings(settings)
{
}

RigHub::~RigHub() = default;

void RigHub::start()
{
    if (!m_radio)
        startRadio();
}

void RigHub::setRadio(const RadioSettings& settings)
{
    if (!m_radio || settings == m_settings)
        return;
    m_radio.reset();
    m_settings = settings;
    m_state.reset();
    startRadio();
    Log::info(QStringLiteral("radio switched to ") + m_description);
}

void RigHub::startRadio()
{
    std::unique_ptr<Radio> radio = Radio::create(m_settings);
    m_description = radio->description();
    m_problem = QStringLiteral("not opened yet");
    m_radio = std::make_unique<RadioThread>(std::move(radio), m_settings.pollMs);
    // The radio thread is the receiver, so a reading still queued when it goes is dropped.
    const RadioWorker* worker = m_radio->worker();
    RadioThread* context = m_radio.get();
    connect(worker, &RadioWorker::stateChanged, context,
            [this](const RadioState& state) { onStateChanged(state); });
    connect(worker, &RadioWorker::radioLost, context,
            [this](const QString& reason) { onLost(reason); });
    connect(worker, &RadioWorker::radioFound, context, [this](const QString& description) {
        m_problem.clear();
        Log::info(QStringLiteral("radio ready: ") + description);
    });
    m_radio->start();
}

void RigHub::perform(const RadioWorker::Action& action, bool needsOpen,
                     const RadioWorker::Done& done)
{
    if (!m_radio) {
        done(QStringLiteral("the server is not running"));
        return;
    }
    m_radio->perform(action, needsOpen, this, done);
}

void RigHub::runSteps(const QList<RigStep>& steps, const RadioWorker::Done& done)
{
    perform(
        [steps](Radio& radio) {
            for (const RigStep& step : steps)
                radio.apply(step);
        },
        true, done);
}

void RigHub::figures(const std::function<void(const PollFigures&)>& done)
{
    if (m_radio)
        m_radio->figures(this, done);
    else
        done(PollFigures{});
}

void RigHub::onStateChanged(const RadioState& state)
{
    m_state = state;
    emit stateChanged(state);
}

void RigHub::onLost(const QString& reason)
{
    Log::warning(QStringLiteral("radio lost: ") + reason + QStringLiteral(" (retrying)"));
    m_problem = reason;
    m_state.reset();
    emit radioLost(reason);
}
