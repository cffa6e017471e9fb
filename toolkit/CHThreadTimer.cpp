/*
 * A worker thread waits out the interval in run(), queues deliverTick() to the thread this object
 * lives in, and sleeps until the hand-over state leaves Waiting. One mutex guards the settings,
 * handlers and that state, while m_wake signals setting changes, finished ticks and shutdown
 * alike. Handlers are copied under the lock and called after its release, so they may use the
 * locking methods themselves.
 */
#include "CHThreadTimer.h"

#include "Application.h"

#include <chrono>

// m_worker is declared last, so the thread starts only after the mutex and settings it reads are
// initialised.
TCHThreadTimer::TCHThreadTimer(QObject* owner) : QObject(owner), m_worker([this] { run(); }) {}

TCHThreadTimer::~TCHThreadTimer()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        // The owner is going away: release a worker that waits for its hand-over instead of
        // running the tick, so the join below can never deadlock.
        if (m_handOver == HandOver::Waiting)
            m_handOver = HandOver::Done;
    }
    m_wake.notify_all();
    m_worker.join();
}

int TCHThreadTimer::Interval() const
{
    std::lock_guard lock(m_mutex);
    return m_interval;
}

void TCHThreadTimer::setInterval(int milliseconds)
{
    if (milliseconds < 1)
        return;
    {
        std::lock_guard lock(m_mutex);
        if (m_interval == milliseconds)
            return;
        m_interval = milliseconds;
        // The running wait holds a deadline based on the old interval; a new generation makes
        // run() recompute it.
        ++m_generation;
    }
    m_wake.notify_all();
}

bool TCHThreadTimer::Enabled() const
{
    std::lock_guard lock(m_mutex);
    return m_enabled;
}

void TCHThreadTimer::setEnabled(bool enabled)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_enabled == enabled)
            return;
        m_enabled = enabled;
        // A quick off and on may leave m_enabled true again before the worker looks, so only the
        // generation reveals the restart.
        if (enabled)
            ++m_generation;
    }
    m_wake.notify_all();
}

void TCHThreadTimer::setOnTimer(std::function<void()> handler)
{
    std::lock_guard lock(m_mutex);
    m_onTimer = std::move(handler);
}

void TCHThreadTimer::setOnStopTimer(std::function<void()> handler)
{
    std::lock_guard lock(m_mutex);
    m_onStopTimer = std::move(handler);
}

bool TCHThreadTimer::isHandingOver() const
{
    std::lock_guard lock(m_mutex);
    return m_handOver == HandOver::Waiting;
}

void TCHThreadTimer::run()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (!m_enabled) {
            m_wake.wait(lock, [this] { return m_stopping || m_enabled; });
            continue;
        }
        const unsigned generation = m_generation;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(m_interval);
        // False means the deadline passed with nothing changed, the only case that produces a
        // tick.
        const bool interrupted = m_wake.wait_until(
            lock, deadline, [&] { return m_stopping || !m_enabled || m_generation != generation; });
        if (interrupted)
            continue;
        m_handOver = HandOver::Waiting;
        // Posted without the lock: the main thread takes it at once to run the tick, and
        // would otherwise wake only to wait for it.
        lock.unlock();
        QMetaObject::invokeMethod(
            this, [this] { deliverTick(); }, Qt::QueuedConnection);
        lock.lock();
        m_wake.wait(lock, [this] { return m_handOver != HandOver::Waiting; });
        // The next deadline is computed after this, so a 1000 ms interval with a 300 ms handler
        // gives ticks at least 1300 ms apart.
        m_handOver = HandOver::None;
    }
    const auto onStop = m_onStopTimer;
    lock.unlock();
    if (onStop)
        onStop();
}

void TCHThreadTimer::deliverTick()
{
    std::function<void()> handler;
    {
        std::lock_guard lock(m_mutex);
        if (m_handOver != HandOver::Waiting)
            return;
        handler = m_onTimer;
    }
    Application::guard(HandlerKind::Timer, [&] {
        if (handler)
            handler();
    });
    {
        std::lock_guard lock(m_mutex);
        m_handOver = HandOver::Done;
    }
    m_wake.notify_all();
}
