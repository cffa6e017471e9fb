/*
 * Work reaches the server as events on its thread, so calls run one at a time, in the order
 * queued.
 */
#include "ServerThread.h"

ServerThread::ServerThread(const QString& service) : m_server(new DdeServer(service))
{
    m_thread.start();
    m_server->moveToThread(&m_thread);
}

ServerThread::~ServerThread()
{
    // Deleted before quit(), while the thread's event loop can still run the call.
    QMetaObject::invokeMethod(
        m_server, [server = m_server] { delete server; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void ServerThread::runBlocking(const std::function<void(DdeServer&)>& work)
{
    // Called from the server's own thread, this would deadlock.
    QMetaObject::invokeMethod(
        m_server, [this, &work] { work(*m_server); }, Qt::BlockingQueuedConnection);
}

void ServerThread::post(std::function<void(DdeServer&)> work)
{
    QMetaObject::invokeMethod(
        m_server, [this, work = std::move(work)] { work(*m_server); }, Qt::QueuedConnection);
}
