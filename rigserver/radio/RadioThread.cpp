/*
 * Runs the RadioWorker in a loop on the poll thread, which sleeps on an eventfd between turns.
 * Other threads reach the worker by queueing a task under m_mutex, setting m_interrupted so that
 * it returns between two exchanges, and writing the eventfd to end a sleep. The loop then swaps
 * the tasks out and runs them without the lock.
 */
#include "RadioThread.h"

#include "Radio.h"
#include "RadioWorker.h"
#include "RigQueue.h"

#include <QPointer>
#include <algorithm>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

RadioThread::RadioThread(std::unique_ptr<Radio> radio, int pollMs, std::shared_ptr<RigQueue> queue,
                         QObject* parent)
    : QThread(parent), m_radio(std::move(radio)), m_pollMs(pollMs), m_queue(std::move(queue)),
      m_wakeUp(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    setObjectName(QStringLiteral("radio"));
}

RadioThread::~RadioThread()
{
    stop();
    wait();
    if (m_wakeUp >= 0)
        ::close(m_wakeUp);
}

void RadioThread::wake()
{
    const quint64 one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wakeUp, &one, sizeof one);
}

void RadioThread::stop()
{
    // Set before m_interrupted: run() recomputes that flag from m_stopping, so in the other order
    // it could clear the interruption and begin another turn.
    m_stopping = true;
    m_interrupted = true;
    wake();
}

void RadioThread::post(Task task)
{
    {
        const std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
        // Set under the lock, so that run() cannot clear the flag for a task it has not taken.
        m_interrupted = true;
    }
    wake();
}

void RadioThread::sleepUntil(std::chrono::steady_clock::time_point wakeAt)
{
    pollfd woken{m_wakeUp, POLLIN, 0};
    const auto left = std::max(std::chrono::steady_clock::duration::zero(),
                               wakeAt - std::chrono::steady_clock::now());
    // 1.25 s left becomes 1 s and 250000000 ns, as the nanoseconds must stay below one second.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    const timespec timeout{time_t(seconds.count()),
                           long(std::chrono::nanoseconds(left - seconds).count())};
    const bool endless = wakeAt == std::chrono::steady_clock::time_point::max();
    if (::ppoll(&woken, 1, endless ? nullptr : &timeout, nullptr) > 0) {
        // Reading resets the counter; left unread, it would end the next sleep at once.
        quint64 count = 0;
        [[maybe_unused]] const ssize_t got = ::read(m_wakeUp, &count, sizeof count);
    }
}

void RadioThread::figures(QObject* context, std::function<void(const PollFigures&)> done)
{
    post([target = QPointer<QObject>(context), done = std::move(done)](RadioWorker& worker) {
        const PollFigures figures = worker.figures();
        if (target)
            QMetaObject::invokeMethod(target, [done, figures] { done(figures); });
    });
}

void RadioThread::run()
{
    // The radio reports on its own thread; its reports are taken between two exchanges.
    m_radio->setAnnounce([this](const RadioAnnouncement& change) {
        // Stamped before queueing: the worker compares it with the end of its last read, and a
        // later stamp would make an old value look fresh.
        const auto receivedAt = RadioWorker::Clock::now();
        post([change, receivedAt](RadioWorker& worker) { worker.onAnnounced(change, receivedAt); });
    });
    RadioWorker worker(std::move(m_radio), m_pollMs, m_queue,
                       {[this](const RadioState& state) { emit stateChanged(state); },
                        [this](const QString& reason) { emit radioLost(reason); },
                        [this](const QString& description) { emit radioFound(description); }},
                       m_interrupted);
    while (!m_stopping) {
        const RadioWorker::Clock::time_point wakeAt = worker.run();
        // A wake() between this check and the sleep stays in the eventfd's counter, so ppoll
        // returns at once.
        if (!m_interrupted)
            sleepUntil(wakeAt);
        std::vector<Task> tasks;
        {
            const std::lock_guard lock(m_mutex);
            tasks.swap(m_tasks);
            m_interrupted = m_stopping.load();
        }
        for (const Task& task : tasks)
            task(worker);
    }
    m_leftUnfinished = worker.hasUnfinishedWork();
    worker.runLeftWork();
}
