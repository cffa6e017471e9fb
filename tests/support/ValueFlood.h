#pragma once

#include <QThread>
#include <QTimer>
#include <algorithm>
#include <functional>

// Hands out the values 1 to count, one per pass of the event loop, from a zero-interval timer,
// so they arrive also while the code under test waits in a nested loop. Keeps the deepest
// event-loop nesting at which record() was called.
class ValueFlood
{
    Q_DISABLE_COPY_MOVE(ValueFlood)

public:
    ValueFlood(int count, std::function<void(int value)> send)
        : m_count(count), m_send(std::move(send)), m_base(QThread::currentThread()->loopLevel())
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_send(++m_sent);
            if (m_sent == m_count)
                m_timer.stop();
        });
        m_timer.start(0);
    }

    bool done() const { return m_sent == m_count; }
    // Notes the nesting of the current event loop, counted from where the flood began.
    void record()
    {
        m_deepest = std::max(m_deepest, QThread::currentThread()->loopLevel() - m_base);
    }
    int deepest() const { return m_deepest; }

private:
    int m_count;
    std::function<void(int)> m_send;
    int m_base;
    int m_sent = 0;
    int m_deepest = 0;
    QTimer m_timer;
};
