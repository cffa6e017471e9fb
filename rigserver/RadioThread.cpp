/*
 * Runs a RadioWorker on a thread of its own and passes calls to it through that thread's event
 * queue, so callers do not wait for the radio.
 */
#include "RadioThread.h"

RadioThread::RadioThread(std::unique_ptr<Radio> radio, int pollMs, QObject* parent)
    : QObject(parent), m_worker(new RadioWorker(std::move(radio), pollMs))
{
    m_thread.setObjectName(QStringLiteral("radio"));
    m_worker->moveToThread(&m_thread);
    m_thread.start();
}

RadioThread::~RadioThread()
{
    RadioWorker* worker = m_worker;
    // The worker is deleted on its own thread, where its timers run. This has to precede quit(),
    // as it needs the event loop, and would deadlock if called on the radio thread itself.
    QMetaObject::invokeMethod(
        worker, [worker] { delete worker; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void RadioThread::start()
{
    RadioWorker* worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker] { worker->start(); });
}

void RadioThread::perform(RadioWorker::Action action, bool needsOpen, QObject* context,
                          RadioWorker::Done done)
{
    RadioWorker* worker = m_worker;
    QMetaObject::invokeMethod(worker, [=] { worker->perform(action, needsOpen, context, done); });
}
