#pragma once

#include "ControlClient.h"

#include <QLocalSocket>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>

// One request on civ-commander's control socket without blocking the window: done gets the
// answer, or why there is none, exactly once, unless context goes first.
class AsyncControlRequest : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AsyncControlRequest)

public:
    using Done = std::function<void(const ControlClient::Answer& answer)>;

    // Sends command and arguments and waits at most timeoutMs for the answer.
    static void send(const QStringList& words, int timeoutMs, QObject* context, Done done);

private:
    AsyncControlRequest(int timeoutMs, QObject* context, Done done);
    void finish(const ControlClient::Answer& answer);
    void readAnswer();
    void fail(QLocalSocket::LocalSocketError error);

    QLocalSocket m_socket;
    QTimer m_timer;
    Done m_done;
};
