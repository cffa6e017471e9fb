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
    m_worker->perform(std::move(action), needsOpen, context, std::move(done));
}

void RadioThread::figures(QObject* context, std::function<void(const PollFigures&)> done)
{
    RadioWorker* worker = m_worker;
    QPointer<QObject> target(context);
    QMetaObject::invokeMethod(worker, [worker, target, done = std::move(done)] {
        const PollFigures figures = worker->figures();
        if (target)
            QMetaObject::invokeMethod(target, [done, figures] { done(figures); });
    });
}
