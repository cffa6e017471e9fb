/*
 * Keeps a radio open and reports what changes. A successful open starts the poll timer; a failed
 * open or a failed read leads to the single-shot retry timer, which tries to open again. Only
 * CommanderError counts as a radio failure here.
 */
#include "RadioWorker.h"

#include "CommanderError.h"
#include "Log.h"

#include <algorithm>

RadioWorker::RadioWorker(std::unique_ptr<Radio> radio, int pollMs) : m_radio(std::move(radio))
{
    // As children the timers move along when the worker changes threads; a timer can only be
    // started on the thread it belongs to.
    m_pollTimer.setParent(this);
    m_retryTimer.setParent(this);
    m_pollTimer.setInterval(pollMs);
    m_retryTimer.setSingleShot(true);
    connect(&m_pollTimer, &QTimer::timeout, this, &RadioWorker::poll);
    connect(&m_retryTimer, &QTimer::timeout, this, &RadioWorker::tryOpen);
}

RadioWorker::~RadioWorker()
{
    m_pollTimer.stop();
    m_retryTimer.stop();
    m_radio->close();
}

void RadioWorker::start()
{
    tryOpen();
}

void RadioWorker::perform(const Action& action, bool needsOpen, QObject* context, const Done& done)
{
    QString error;
    if (needsOpen && !m_radio->isOpen()) {
        error = QStringLiteral("no radio");
    } else {
        try {
            action(*m_radio);
        } catch (const CommanderError& failure) {
            error = failure.message();
        }
    }
    // The poll comes before the outcome is posted, so a change made by the action is emitted
    // first.
    if (m_radio->isOpen()) {
        poll();
    } else if (!needsOpen) {
        // Drops the pending retry and its grown pause, since an open is attempted right now.
        m_retryTimer.stop();
        m_retryMs = firstRetryMs;
        tryOpen();
    }
    // context is held as a plain pointer, so it must still exist when the action ends.
    QMetaObject::invokeMethod(context, [done, error] { done(error); });
}

void RadioWorker::tryOpen()
{
    try {
        m_radio->open();
    } catch (const CommanderError& failure) {
        if (!m_lossReported) {
            m_lossReported = true;
            emit radioLost(failure.message());
        } else {
            Log::debug(QStringLiteral("radio still unreachable: ") + failure.message());
        }
        retryLater();
        return;
    }
    m_retryMs = firstRetryMs;
    m_lossReported = false;
    // Forgetting the last state makes the first reading after an open count as a change, even if
    // it is the same as before.
    m_reported.reset();
    emit radioFound(m_radio->description());
    m_pollTimer.start();
    poll();
}

void RadioWorker::poll()
{
    if (!m_radio->isOpen())
        return;
    RadioState state;
    try {
        state = m_radio->read();
    } catch (const CommanderError& failure) {
        lose(failure.message());
        return;
    }
    if (m_reported == state)
        return;
    m_reported = state;
    emit stateChanged(state);
}

void RadioWorker::lose(const QString& reason)
{
    m_pollTimer.stop();
    m_radio->close();
    // Set here so that failed attempts to reopen are only logged and do not emit radioLost again.
    m_lossReported = true;
    m_retryMs = firstRetryMs;
    emit radioLost(reason);
    retryLater();
}

void RadioWorker::retryLater()
{
    m_retryTimer.start(m_retryMs);
    // The pauses run 250, 500, 1000, 2000, 4000 and then 5000 ms.
    m_retryMs = std::min(2 * m_retryMs, longestRetryMs);
}
