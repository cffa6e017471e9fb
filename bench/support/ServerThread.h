#pragma once

#include "DdeServer.h"

#include <QThread>
#include <functional>

// A DDE server on a thread of its own, as the rig-control program runs in a process of its own.
class ServerThread
{
public:
    // Starts the thread and a server for `service` on it.
    explicit ServerThread(const QString& service);
    // Deletes the server on its thread and ends the thread.
    ~ServerThread();
    Q_DISABLE_COPY_MOVE(ServerThread)

    // Runs `work` with the server on the server's thread and waits for it.
    void runBlocking(const std::function<void(DdeServer&)>& work);
    // Runs `work` with the server on the server's thread without waiting.
    void post(std::function<void(DdeServer&)> work);

private:
    QThread m_thread;
    DdeServer* m_server = nullptr;
};
