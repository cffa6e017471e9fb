#include "RadioWorker.h"

#include "CommanderError.h"
#include "Log.h"
#include "RigQueue.h"

#include <algorithm>

namespace
{
constexpr auto kAllReadings = {RadioReading::Frequency, RadioReading::Mode, RadioReading::Strength};
// A wake-up may come this much early; what falls due within it is taken as due.
constexpr double kTimerGrainMs = 1;
} // namespace

RadioWorker::RadioWorker(std::unique_ptr<Radio> radio, int pollMs, std::shared_ptr<RigQueue> queue,
                         Sink sink, const std::atomic<bool>& interrupted)
    : m_radio(std::move(radio)), m_queue(std::move(queue)), m_sink(std::move(sink)),
      m_interrupted(interrupted), m_plan(pollMs)
{
}

RadioWorker::~RadioWorker()
{
    // Its requester hears how far it got, rather than waiting for an answer that never comes.
    if (m_work && m_work->work.done)
        m_work->work.done(QStringLiteral("cut short after step %1 of %2: the radio was closed")
                              .arg(m_work->nextStep)
                              .arg(m_work->work.steps.size()));
    m_radio->close();
}

RadioWorker::Clock::time_point RadioWorker::run()
{
    while (!m_interrupted) {
        const double t = now();
        if (!m_radio->isOpen()) {
            // Opened first when it is time; meanwhile work runs or fails on the closed radio.
            if (t + kTimerGrainMs >= m_retryAt)
                tryOpen();
            else if (!runWhileClosed())
                return at(m_retryAt);
            continue;
        }
        const Next next = choose(t);
        if (next.kind == Next::Kind::None)
            return at(std::max(m_plan.nextDue(), m_budget.nextPoll()));
        const double start = std::max(t, m_budget.nextPoll());
        // A radio that models its bus books a read for its turn; others are asked then, never
        // before: the slot before it is the bus's quiet time.
        const bool bookAhead = next.kind == Next::Kind::Read && m_radio->modelsItsBus();
        if (start > t && !bookAhead)
            return at(start);
        take(next, start);
    }
    return Clock::now();
}

RadioWorker::Next RadioWorker::choose(double now)
{
    // A radio just opened, or just changed by an action, is read through before any command
    // runs.
    for (RadioReading reading : kAllReadings) {
        if (!m_readSinceOpen[std::size_t(reading)])
            return {Next::Kind::Read, reading};
    }
    // Commands go first, but a value about to pass its longest pause unread takes every other
    // turn: early enough that each value owed at once still gets its turn in time (a command's
    // slot and its own each). Without commands the plan's rounds keep the paces, reads due
    // together in one wake-up.
    if (m_work || !m_queue->isEmpty()) {
        const double leadMs = 2 * double(kAllReadings.size()) * m_longestSlotMs;
        const std::optional<RadioReading> owed = m_plan.owed(now + leadMs);
        if (owed && !m_owedWentFirst)
            return {Next::Kind::Read, *owed, true};
        return {Next::Kind::Step};
    }
    if (m_round.isEmpty())
        m_round = m_plan.due(now + kTimerGrainMs);
    if (m_round.isEmpty())
        return {};
    return {Next::Kind::Read, m_round.first()};
}

void RadioWorker::take(const Next& next, double start)
{
    m_owedWentFirst = next.owedBeforeCommand;
    if (next.kind == Next::Kind::Step) {
        m_round.clear(); // read afresh when the commands are done
        runStep(start);
        return;
    }
    m_round.removeOne(next.reading);
    readOne(next.reading, start);
}

bool RadioWorker::takeWork()
{
    while (std::optional<RigWork> work = m_queue->pop()) {
        if (Clock::now() < work->expires) {
            m_work = Running{std::move(*work)};
            return true;
        }
        if (work->done)
            work->done(QStringLiteral("waited too long for the radio"));
    }
    return false;
}

void RadioWorker::runLeftWork()
{
    // Answers held for a read-back that will not come now: the action has run.
    releaseAnswers();
    while (std::optional<RigWork> work = m_queue->pop(true)) {
        const QString error = runAction(*work);
        if (work->done)
            work->done(error);
        if (error.isEmpty())
            Log::info(QStringLiteral("before stopping: ") + work->what);
        else
            Log::error(QStringLiteral("before stopping: %1 failed: %2").arg(work->what, error));
    }
}

bool RadioWorker::runWhileClosed()
{
    if (!m_work && !takeWork())
        return false;
    const RigWork& work = m_work->work;
    finishWork(work.steps.isEmpty() ? runAction(work) : QStringLiteral("no radio"));
    return true;
}

void RadioWorker::runStep(double start)
{
    if (!m_work && !takeWork())
        return;
    const RigWork& work = m_work->work;
    if (work.steps.isEmpty()) {
        finishWork(runAction(work));
        return;
    }
    const RigStep& step = work.steps.at(m_work->nextStep++);
    QString error;
    try {
        charge(start, m_radio->apply(step, at(start)), nullptr);
        m_figures.lastCommandMs =
            std::chrono::duration<double, std::milli>(at(start).time_since_epoch()).count();
        // The radio took it: show it at once; the reads that follow the work confirm it.
        if (step.kind == RigStep::Kind::Frequency)
            m_state.frequencyHz = step.frequencyHz;
        else
            m_state.mode = step.mode;
        publish();
    } catch (const CommanderError& failure) {
        error = failure.message();
    }
    if (!error.isEmpty() || m_work->nextStep == work.steps.size())
        finishWork(error);
}

QString RadioWorker::runAction(const RigWork& work)
{
    if (work.needsOpen && !m_radio->isOpen())
        return QStringLiteral("no radio");
    try {
        if (work.action)
            work.action(*m_radio);
    } catch (const CommanderError& failure) {
        return failure.message();
    }
    return {};
}

void RadioWorker::finishWork(const QString& error)
{
    ++m_figures.commands;
    const RigWork::Done done = std::move(m_work->work.done);
    const bool needsOpen = m_work->work.needsOpen;
    const bool action = m_work->work.steps.isEmpty();
    m_work.reset();
    if (m_radio->isOpen() && action && done) {
        // An action may change more than it names (another VFO, split): its answer waits until
        // the frequency and the mode have been read again, so that whoever asked, and every
        // other client, reads its effect at once.
        m_readSinceOpen[std::size_t(RadioReading::Frequency)] = false;
        m_readSinceOpen[std::size_t(RadioReading::Mode)] = false;
        m_heldAnswers.push_back([done, error] { done(error); });
    } else if (done) {
        done(error);
    }
    if (m_radio->isOpen()) {
        m_plan.dueNow(now());
    } else if (!needsOpen) {
        // An action on a closed radio (switched on, checked): try it at once.
        m_retryMs = firstRetryMs;
        m_retryAt = now();
    }
}

void RadioWorker::tryOpen()
{
    try {
        m_radio->open();
    } catch (const CommanderError& failure) {
        if (!m_lossReported) {
            m_lossReported = true;
            m_sink.lost(failure.message());
        } else {
            Log::debug(QStringLiteral("radio still unreachable: ") + failure.message());
        }
        retryLater();
        return;
    }
    m_retryMs = firstRetryMs;
    m_lossReported = false;
    m_reported.reset();
    m_readSinceOpen = {};
    m_sink.found(m_radio->description());
    const double t = now();
    m_plan.restart(t);
    m_plan.dueNow(t);
}

bool RadioWorker::readOne(RadioReading reading, double start)
{
    // The setup changes only when told; taking it here brings a command's effect along with
    // the first read after it, without counting as a move of the reading.
    m_state.setup = m_radio->setup();
    const RadioState before = m_state;
    double busMs = 0;
    try {
        busMs = m_radio->read(reading, m_state, at(start));
    } catch (const CommanderError& failure) {
        lose(failure.message());
        return false;
    }
    m_readEndedAt[std::size_t(reading)] = now();
    m_readSinceOpen[std::size_t(reading)] = true;
    PollFigures::Reads& reads = m_figures.of(reading);
    ++reads.count;
    charge(start, busMs, &reads);
    m_plan.done(reading, m_state != before, start);
    publish();
    if (std::all_of(m_readSinceOpen.begin(), m_readSinceOpen.end(), [](bool read) { return read; }))
        releaseAnswers();
    return true;
}

void RadioWorker::releaseAnswers()
{
    for (const std::function<void()>& answer : std::exchange(m_heldAnswers, {}))
        answer();
}

void RadioWorker::charge(double start, double busMs, PollFigures::Reads* reads)
{
    m_budget.charge(start, busMs);
    m_longestSlotMs = std::max(m_longestSlotMs, busMs / BusBudget::share);
    m_figures.busyMs += busMs;
    if (reads)
        reads->busyMs += busMs;
}

void RadioWorker::onAnnounced(const RadioAnnouncement& change, Clock::time_point receivedAt)
{
    if (!m_radio->isOpen())
        return;
    ++m_figures.announcements;
    // A read that ended after the report came in has the newer value: the report passed the
    // radio's bus before the answer (one sent after the answer takes its own frame time to
    // arrive, by when the read has returned). Taking it would step back.
    const double received = std::chrono::duration<double, std::milli>(receivedAt - m_epoch).count();
    const auto fresh = [this, received](RadioReading reading) {
        return received >= m_readEndedAt[std::size_t(reading)];
    };
    if (change.frequencyHz && fresh(RadioReading::Frequency)) {
        m_state.frequencyHz = *change.frequencyHz;
        m_plan.frequencyMoved(now());
    }
    if (change.mode && fresh(RadioReading::Mode))
        m_state.mode = *change.mode;
    publish();
}

void RadioWorker::publish()
{
    // After an open, once every value has been read: never a half-read state.
    if (m_reported == m_state || !std::all_of(m_readSinceOpen.begin(), m_readSinceOpen.end(),
                                              [](bool read) { return read; }))
        return;
    m_reported = m_state;
    m_sink.stateChanged(m_state);
}

void RadioWorker::lose(const QString& reason)
{
    releaseAnswers();
    m_radio->close();
    m_lossReported = true;
    m_retryMs = firstRetryMs;
    m_sink.lost(reason);
    retryLater();
}

void RadioWorker::retryLater()
{
    m_retryAt = now() + m_retryMs;
    m_retryMs = std::min(2 * m_retryMs, longestRetryMs);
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

double RadioWorker::now() const
{
    return std::chrono::duration<double, std::milli>(Clock::now() - m_epoch).count();
}

RadioWorker::Clock::time_point RadioWorker::at(double ms) const
{
    return m_epoch + std::chrono::duration_cast<Clock::duration>(
                         std::chrono::duration<double, std::milli>(ms));
}
