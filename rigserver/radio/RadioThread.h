#pragma once

#include "PollFigures.h"
#include "RadioState.h"

#include <QObject>
#include <QString>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class Radio;
class RadioWorker;
class RigQueue;

// The poll thread: owns the radio through a RadioWorker and sleeps until the worker asks to
// run again, or until work is queued, the radio reports a change or a task is posted. Radio
// calls block, so they never run on the thread that serves clients; the news come back as
// queued signals. No Qt event loop runs here: an idle wake-up costs one system call. Started
// with start(); to switch to another radio, stop it and start a new one.
class RadioThread : public QThread
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RadioThread)

public:
    // pollMs: see RadioWorker; queue: the work clients ask, shared with the hub.
    RadioThread(std::unique_ptr<Radio> radio, int pollMs, std::shared_ptr<RigQueue> queue,
                QObject* parent = nullptr);
    // Stops and joins the thread (after the exchange under way); the radio is closed on it.
    ~RadioThread() override;

    // Work was queued: look at it now. Any thread.
    void wake();
    // Ends the thread after the exchange under way; finished() follows. Any thread.
    void stop();
    // True once the thread ended with a piece of work begun and not finished.
    bool leftWorkUnfinished() const { return m_leftUnfinished; }
    // Hands the poll figures to done on context's thread.
    void figures(QObject* context, std::function<void(const PollFigures&)> done);

signals:
    // The reading differs from the last one reported (also the first after an open).
    void stateChanged(const RadioState& state);
    // The radio could not be opened or stopped answering; reported once until it is back.
    void radioLost(const QString& reason);
    // The radio was opened.
    void radioFound(const QString& description);

protected:
    void run() override;

private:
    using Task = std::function<void(RadioWorker&)>;

    // Runs task on the poll thread, between two exchanges. Any thread.
    void post(Task task);
    // Sleeps until wakeAt, or until woken.
    void sleepUntil(std::chrono::steady_clock::time_point wakeAt);

    std::unique_ptr<Radio> m_radio; // until run() hands it to the worker
    int m_pollMs = 0;
    std::shared_ptr<RigQueue> m_queue;
    std::atomic<bool> m_stopping = false;
    std::atomic<bool> m_interrupted = false; // stopping, or tasks wait
    std::atomic<bool> m_leftUnfinished = false;
    int m_wakeUp = -1;  // an eventfd
    std::mutex m_mutex; // guards m_tasks
    std::vector<Task> m_tasks;
};
