#include "RadioWorker.h"

#include "CommanderError.h"
#include "Log.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr auto kAllReadings = {RadioReading::Frequency, RadioReading::Mode, RadioReading::Strength};
// A timer may fire this much early; what falls due within it is taken as due.
constexpr double kTimerGrainMs = 1;
} // namespace

RadioWorker::RadioWorker(std::unique_ptr<Radio> radio, int pollMs)
    : m_radio(std::move(radio)), m_plan(pollMs)
{
    m_pollTimer.setParent(this);
    m_retryTimer.setParent(this);
    m_pollTimer.setSingleShot(true);
    m_pollTimer.setTimerType(Qt::PreciseTimer);
    m_retryTimer.setSingleShot(true);
    connect(&m_pollTimer, &QTimer::timeout, this, &RadioWorker::pollDue);
    connect(&m_retryTimer, &QTimer::timeout, this, &RadioWorker::tryOpen);
    m_radio->setAnnounce([this](const RadioAnnouncement& change) {
        const double receivedAt = now();
        QMetaObject::invokeMethod(this,
                                  [this, change, receivedAt] { onAnnounced(change, receivedAt); });
    });
}

RadioWorker::~RadioWorker()
{
    m_pollTimer.stop();
    m_retryTimer.stop();
    m_radio->close();
}

void RadioWorker::start()
{
    tryOpen();
}

void RadioWorker::perform(Action action, bool needsOpen, QObject* context, Done done)
{
    {
        const std::lock_guard lock(m_pendingMutex);
        m_pending.push_back({std::move(action), needsOpen, context, std::move(done)});
    }
    QMetaObject::invokeMethod(
        this, [this] { runPending(); }, Qt::QueuedConnection);
}

PollFigures RadioWorker::figures() const
{
    PollFigures figures = m_figures;
    // Up to the end of the quiet time already booked: the budget holds over whole slots.
    figures.elapsedMs = std::max(now(), m_budget.nextPoll());
    for (RadioReading reading : kAllReadings)
        figures.of(reading).intervalMs = m_plan.intervalMs(reading);
    return figures;
}

bool RadioWorker::runPending()
{
    bool ran = false;
    for (;;) {
        Pending pending;
        {
            const std::lock_guard lock(m_pendingMutex);
            if (m_pending.empty())
                return ran;
            pending = std::move(m_pending.front());
            m_pending.pop_front();
        }
        run(pending);
        ran = true;
    }
}

void RadioWorker::run(const Pending& pending)
{
    QString error;
    const double start = now();
    if (pending.needsOpen && !m_radio->isOpen()) {
        error = QStringLiteral("no radio");
    } else {
        try {
            pending.action(*m_radio);
        } catch (const CommanderError& failure) {
            error = failure.message();
        }
        ++m_figures.commands;
    }
    if (m_radio->isOpen()) {
        charge(start, std::nullopt, nullptr);
        m_plan.dueNow(now());
        if (readBack())
            schedule();
    } else if (!pending.needsOpen) {
        m_retryTimer.stop();
        m_retryMs = firstRetryMs;
        tryOpen();
    }
    if (pending.context)
        QMetaObject::invokeMethod(pending.context, [done = pending.done, error] { done(error); });
}

void RadioWorker::tryOpen()
{
    try {
        m_radio->open();
    } catch (const CommanderError& failure) {
        if (!m_lossReported) {
            m_lossReported = true;
            emit radioLost(failure.message());
        } else {
            Log::debug(QStringLiteral("radio still unreachable: ") + failure.message());
        }
        retryLater();
        return;
    }
    m_retryMs = firstRetryMs;
    m_lossReported = false;
    m_reported.reset();
    emit radioFound(m_radio->description());
    const double start = now();
    if (!readEach(kAllReadings))
        return;
    m_plan.restart(start);
    schedule();
}

void RadioWorker::pollDue()
{
    if (!m_radio->isOpen())
        return;
    const double start = now() + kTimerGrainMs;
    if (start >= m_budget.nextPoll()) {
        for (RadioReading reading : m_plan.due(start)) {
            // Commands go first; their reads replace this round.
            if (runPending())
                return;
            if (!readOne(reading))
                return;
            publish();
        }
    }
    schedule();
}

bool RadioWorker::readEach(std::initializer_list<RadioReading> readings)
{
    for (RadioReading reading : readings) {
        if (!readOne(reading))
            return false;
    }
    publish();
    return true;
}

bool RadioWorker::readBack()
{
    for (RadioReading reading : kAllReadings) {
        // Further commands go first; what is left is read within the budget.
        if (reading != RadioReading::Frequency && hasPending())
            return true;
        if (!readOne(reading))
            return false;
        publish();
    }
    return true;
}

bool RadioWorker::hasPending()
{
    const std::lock_guard lock(m_pendingMutex);
    return !m_pending.empty();
}

bool RadioWorker::readOne(RadioReading reading)
{
    // The setup changes only when told; taking it here brings a command's effect along with
    // the first read after it, without counting as a move of the reading.
    m_state.setup = m_radio->setup();
    const RadioState before = m_state;
    const double start = now();
    try {
        m_radio->read(reading, m_state);
    } catch (const CommanderError& failure) {
        lose(failure.message());
        return false;
    }
    m_readEndedAt[std::size_t(reading)] = now();
    PollFigures::Reads& reads = m_figures.of(reading);
    ++reads.count;
    charge(start, m_radio->modelledBusMs(reading), &reads);
    m_plan.done(reading, m_state != before, start);
    return true;
}

void RadioWorker::charge(double start, std::optional<double> modelledMs, PollFigures::Reads* reads)
{
    // Where the bus is modelled, the host's own delays are not bus time; elsewhere the time
    // the exchange took is all there is: on a serial line at least its frames and the radio's
    // pause at the speed in use, through rigctld the round trip.
    const double busyMs = modelledMs.value_or(now() - start);
    m_budget.charge(start, busyMs);
    m_figures.busyMs += busyMs;
    if (reads)
        reads->busyMs += busyMs;
}

void RadioWorker::onAnnounced(const RadioAnnouncement& change, double receivedAt)
{
    if (!m_radio->isOpen())
        return;
    ++m_figures.announcements;
    // A read that ended after the report came in has the newer value: the report passed the
    // radio's bus before the answer (one sent after the answer takes its own frame time to
    // arrive, by when the read has returned). Taking it would step back.
    const auto fresh = [this, receivedAt](RadioReading reading) {
        return receivedAt >= m_readEndedAt[std::size_t(reading)];
    };
    if (change.frequencyHz && fresh(RadioReading::Frequency)) {
        m_state.frequencyHz = *change.frequencyHz;
        m_plan.frequencyMoved(now());
    }
    if (change.mode && fresh(RadioReading::Mode))
        m_state.mode = *change.mode;
    publish();
    schedule();
}

void RadioWorker::publish()
{
    if (m_reported == m_state)
        return;
    m_reported = m_state;
    emit stateChanged(m_state);
}

void RadioWorker::schedule()
{
    if (!m_radio->isOpen())
        return;
    const double wake = std::max(m_plan.nextDue(), m_budget.nextPoll());
    m_pollTimer.start(int(std::ceil(std::max(0.0, wake - now()))));
}

void RadioWorker::lose(const QString& reason)
{
    m_pollTimer.stop();
    m_radio->close();
    m_lossReported = true;
    m_retryMs = firstRetryMs;
    emit radioLost(reason);
    retryLater();
}

void RadioWorker::retryLater()
{
    m_retryTimer.start(m_retryMs);
    m_retryMs = std::min(2 * m_retryMs, longestRetryMs);
}

double RadioWorker::now() const
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_epoch)
        .count();
}
