#pragma once

#include <QObject>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// A timer whose worker thread waits out the interval and then hands the tick synchronously to
// the GUI thread: the worker blocks until the handler has run there, so ticks never overlap and
// the next interval is counted only after the handler. Disabling suspends the worker.
class TCHThreadTimer : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TCHThreadTimer)

public:
    explicit TCHThreadTimer(QObject* owner = nullptr);
    // Ends and joins the worker. A tick waiting to be handed over is dropped, not run.
    ~TCHThreadTimer() override;

    // Milliseconds between the end of one tick and the next; values below 1 are refused. A
    // change starts the running interval afresh.
    int Interval() const;
    void setInterval(int milliseconds);

    // Enabling starts a full interval; switching to the state it has does nothing. A tick
    // already handed over still runs after a disable.
    bool Enabled() const;
    void setEnabled(bool enabled);

    // The tick handler, run on the GUI thread under the timer guard (errors are discarded).
    void setOnTimer(std::function<void()> handler);
    // Raised on the worker thread when the worker ends, that is when the timer is destroyed.
    void setOnStopTimer(std::function<void()> handler);

    // True while a tick has been handed to the GUI thread and waits to run there.
    bool isHandingOver() const;

private:
    void run();
    void deliverTick();

    enum class HandOver { None, Waiting, Done };

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    int m_interval = 1000;
    bool m_enabled = false;
    bool m_stopping = false;
    unsigned m_generation = 0; // bumped by every enable, so a running wait starts afresh
    HandOver m_handOver = HandOver::None;
    std::function<void()> m_onTimer;
    std::function<void()> m_onStopTimer;
    std::thread m_worker;
};
