#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

// Turns SIGTERM, SIGINT and SIGHUP into a signal on the event loop, so the server closes its
// radio and sockets in order. One per process.
class TerminationWatcher : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TerminationWatcher)

public:
    explicit TerminationWatcher(QObject* parent = nullptr);
    // Restores the default handlers.
    ~TerminationWatcher() override;

signals:
    // One of the signals arrived.
    void terminationRequested();

private:
    void drain();

    int m_fds[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> m_notifier;
};
