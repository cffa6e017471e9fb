#pragma once

#include "PollFigures.h"
#include "RadioWorker.h"

#include <QObject>
#include <QThread>
#include <functional>
#include <memory>

// The poll thread: a QThread with a RadioWorker on it. Radio calls block, so they never run on
// the thread that serves clients; their results come back as queued signals. To switch to
// another radio, destroy it and start a new one.
class RadioThread : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RadioThread)

public:
    // Starts the thread; the radio is opened by start(). pollMs: see RadioWorker.
    RadioThread(std::unique_ptr<Radio> radio, int pollMs, QObject* parent = nullptr);
    // Stops polling, closes the radio on the poll thread and joins it.
    ~RadioThread() override;

    // The worker, for connecting to its signals (they arrive queued).
    const RadioWorker* worker() const { return m_worker; }
    // Opens the radio and starts polling.
    void start();
    // Queues an action for the poll thread ahead of its reads; done runs on context's thread
    // (see RadioWorker).
    void perform(RadioWorker::Action action, bool needsOpen, QObject* context,
                 RadioWorker::Done done);
    // Hands the poll figures to done on context's thread.
    void figures(QObject* context, std::function<void(const PollFigures&)> done);

private:
    QThread m_thread;
    RadioWorker* m_worker = nullptr;
};
