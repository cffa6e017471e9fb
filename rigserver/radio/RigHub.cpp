/*
 * Links the clients, served on the hub's thread, with the RadioThread that runs the current radio.
 * Work goes through perform() into a queue shared with that thread; outcomes and news come back as
 * queued calls on the hub's thread. To switch radios, the running thread moves to m_retiring and
 * its successor starts only after it has finished. The queue belongs to no single thread, so work
 * can wait there across a switch.
 */
#include "RigHub.h"

#include "Log.h"
#include "Radio.h"
#include "RadioThread.h"
#include "RigQueue.h"

#include <QDeadlineTimer>

RigHub::RigHub(const RadioSettings& settings, QObject* parent)
    : QObject(parent), m_settings(settings), m_queue(std::make_shared<RigQueue>())
{
}

RigHub::~RigHub()
{
    stop();
}

void RigHub::start()
{
    if (m_started)
        return;
    m_started = true;
    startRadio();
}

int RigHub::stop(int waitMs)
{
    if (!m_started)
        return 0;
    // Cleared first, so that perform() refuses new work and a retiring thread that finishes starts
    // no successor.
    m_started = false;
    // Nobody waits for the clients' outcome any more: the server is going. Urgent work (a
    // transmitter to unkey) the poll thread still does before it ends.
    int dropped = 0;
    for (RigWork& work : m_queue->takeAll()) {
        if (work.urgent)
            m_queue->push(std::move(work));
        else
            ++dropped;
    }
    const QDeadlineTimer deadline =
        waitMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(waitMs);
    // During a switch the thread sits in m_retiring and m_radio is empty, so both places are
    // looked at.
    for (std::unique_ptr<RadioThread>* thread : {&m_retiring, &m_radio}) {
        if (!*thread)
            continue;
        (*thread)->stop();
        if (!(*thread)->wait(deadline)) {
            // Destroying a running thread aborts: leave it, reporting to nobody.
            (*thread)->disconnect();
            [[maybe_unused]] RadioThread* left = thread->release();
            m_leftBehind = true;
            continue;
        }
        // A piece of work already begun had left the queue, so the count above missed it.
        dropped += (*thread)->leftWorkUnfinished() ? 1 : 0;
        thread->reset();
    }
    return dropped;
}

void RigHub::setRadio(const RadioSettings& settings)
{
    if (!m_started || settings == m_settings)
        return;
    m_settings = settings;
    m_state.reset();
    // This Radio only supplies the description and is destroyed at once; startRadio() creates the
    // one that is used.
    m_description = Radio::create(m_settings)->description();
    m_problem = QStringLiteral("not opened yet");
    Log::info(QStringLiteral("radio switched to ") + m_description);
    // Switching from A to B and then to C while A still closes skips B: startRadio() reads
    // m_settings only when A has finished.
    if (m_retiring)
        return; // the newest settings start once the old radio has closed
    m_retiring = std::move(m_radio);
    // Connected before stop(), so that the finish cannot be missed.
    connect(m_retiring.get(), &QThread::finished, this, [this] {
        m_retiring.reset();
        if (m_started)
            startRadio();
    });
    m_retiring->stop();
}

void RigHub::startRadio()
{
    std::unique_ptr<Radio> radio = Radio::create(m_settings);
    m_description = radio->description();
    m_problem = QStringLiteral("not opened yet");
    m_radio = std::make_unique<RadioThread>(std::move(radio), m_settings.pollMs, m_queue);
    // The thread is the context, so that news still queued when it goes are dropped.
    RadioThread* thread = m_radio.get();
    // The thread object lives on the hub's thread, though its run() does not, so these handlers
    // run on the hub's thread.
    connect(thread, &RadioThread::stateChanged, thread,
            [this](const RadioState& state) { onStateChanged(state); });
    connect(thread, &RadioThread::radioLost, thread,
            [this](const QString& reason) { onLost(reason); });
    connect(thread, &RadioThread::radioFound, thread, [this](const QString& description) {
        m_problem.clear();
        Log::info(QStringLiteral("radio ready: ") + description);
    });
    thread->start();
}

void RigHub::perform(RigWork work)
{
    if (!m_started) {
        tell(work.done, QStringLiteral("the server is not running"));
        return;
    }
    // The outcome comes back to this thread, whichever thread runs the work; the poll thread
    // ends before the hub does.
    if (work.done) {
        work.done = [this, done = std::move(work.done)](const QString& error) {
            tell(done, error);
        };
    }
    // Making room may drop work; its done was wrapped above when it came through here, so its
    // requester too is told later, outside this call.
    for (RigQueue::Dropped& dropped : m_queue->push(std::move(work))) {
        if (dropped.work.done)
            dropped.work.done(dropped.reason);
    }
    // Between two radios there is no thread to wake; the work waits for the next one.
    if (m_radio)
        m_radio->wake();
}

qsizetype RigHub::waiting() const
{
    return m_queue->size();
}

int RigHub::forget(const RigClient& client, bool keepNewest)
{
    // Takes only what still waits in the queue; work the poll thread has begun goes on.
    const int dropped = int(m_queue->take(client, keepNewest).size());
    if (dropped > 0)
        Log::info(QStringLiteral("dropped %1 waiting commands of %2, which has gone")
                      .arg(dropped)
                      .arg(client.text()));
    return dropped;
}

void RigHub::figures(const std::function<void(const PollFigures&)>& done)
{
    // With a thread the answer comes later; without one, done is called before this returns.
    if (m_radio)
        m_radio->figures(this, done);
    else
        done(PollFigures{});
}

void RigHub::tell(const RigWork::Done& done, const QString& error)
{
    // Queued even when called on the hub's own thread, so that done does not run inside perform().
    if (done)
        QMetaObject::invokeMethod(
            this, [done, error] { done(error); }, Qt::QueuedConnection);
}

void RigHub::onStateChanged(const RadioState& state)
{
    m_state = state;
    emit stateChanged(state);
}

void RigHub::onLost(const QString& reason)
{
    Log::warning(QStringLiteral("radio lost: ") + reason + QStringLiteral(" (retrying)"));
    // Both members are settled before the signal, since directly connected slots run inside the
    // emit.
    m_problem = reason;
    m_state.reset();
    emit radioLost(reason);
}
