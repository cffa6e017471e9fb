/*
 * Holds the client's end of one conversation over a local socket. Requests look synchronous to the
 * caller: each is sent with a fresh id, then a nested event loop runs until the reply with that
 * id, the end of the connection or a timeout. Advises and the server's hang-up go through a queue
 * to the handlers instead. Nested loops and handlers can run code that destroys this object, so a
 * QPointer is checked before members are touched again.
 */
#include "DdeClientConnection.h"

#include "DdeName.h"
#include "DdeSocketChannel.h"
#include "DdeSocketPath.h"
#include "DdeWait.h"
#include "LocalStream.h"
#include "PeerCredentials.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

DdeClientConnection::DdeClientConnection(AdviseHandler onAdvise, EndHandler onEnded)
    : m_onAdvise(std::move(onAdvise)), m_onEnded(std::move(onEnded))
{
}

DdeClientConnection::~DdeClientConnection()
{
    close();
}

bool DdeClientConnection::open(const QString& service, const QString& topic)
{
    // One time budget covers both phases: what connecting uses up is taken from the wait for the
    // Connect reply.
    const QDeadlineTimer deadline(kTimeoutMs);
    QString error;
    const QString path = DdeSocketPath::socketPath(service, &error);
    if (path.isEmpty()) {
        qWarning("dde: %s", qPrintable(error));
        return false;
    }
    QPointer<DdeClientConnection> self(this);
    if (!connectSocket(path, kTimeoutMs) || !self)
        return false;
    const QList<QByteArray> fields{QByteArray(1, char(DdeFrame::kVersion)),
                                   DdeName::toWire(service), DdeName::toWire(topic)};
    // Uses wait() directly, because transact() refuses until m_ready is set, which only an Ack to
    // this message does.
    const Reply reply =
        wait(DdeMessageType::Connect, fields, int(qMax<qint64>(0, deadline.remainingTime())));
    if (!self)
        return false;
    m_ready = reply.outcome == Outcome::Ack;
    if (!m_ready)
        close();
    return m_ready;
}

bool DdeClientConnection::connectSocket(const QString& path, int timeoutMs)
{
    auto stream = std::make_unique<LocalStream>();
    stream->connectTo(path);
    // A connection that settled at once skips the loop, which would otherwise wait for a signal
    // already past.
    if (stream->state() == LocalStream::State::Connecting) {
        QEventLoop loop;
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        connect(stream.get(), &LocalStream::connected, &loop, &QEventLoop::quit);
        connect(stream.get(), &LocalStream::failed, &loop, &QEventLoop::quit);
        QPointer<DdeClientConnection> self(this);
        const DdeWait waiting;
        loop.exec();
        if (!self)
            return false;
    }
    if (!stream->isConnected())
        return false;
    // Checked before the channel exists, so no frame goes to another user's process.
    if (!PeerCredentials::isSameUser(stream->descriptor())) {
        qWarning("dde: %s belongs to another user, not connecting", qPrintable(path));
        return false;
    }
    m_channel = std::make_unique<DdeSocketChannel>(
        std::move(stream), [this](const DdeFrame& frame) { handleFrame(frame); },
        [this] { endedByServer(); });
    return m_channel->isOpen();
}

bool DdeClientConnection::isOpen() const
{
    return m_ready && m_channel && m_channel->isOpen();
}

DdeClientConnection::Reply DdeClientConnection::transact(DdeMessageType type,
                                                         const QList<QByteArray>& fields)
{
    if (!isOpen())
        return {};
    return wait(type, fields, kTimeoutMs);
}

DdeClientConnection::Reply DdeClientConnection::wait(DdeMessageType type,
                                                     const QList<QByteArray>& fields, int timeoutMs)
{
    const quint32 id = ++m_lastId;
    if (!m_channel || !m_channel->send({type, id, fields}))
        return {};
    QEventLoop loop;
    // Lives on this stack frame while m_pending points to it, so the entry must be out of the map
    // before returning: the reply, failPending() or the timeout branch below removes it.
    Pending pending;
    pending.loop = &loop;
    m_pending.insert(id, &pending);
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    QPointer<DdeClientConnection> self(this);
    // quit() on a loop not yet running has no effect, so a finished transaction must not enter
    // exec().
    if (!pending.done) {
        const DdeWait waiting;
        loop.exec();
    }
    // Reads only locals, so it also works when the connection was destroyed meanwhile: the
    // destructor's close() has marked the transaction done with an empty reply.
    if (pending.done)
        return pending.reply;
    if (self)
        m_pending.remove(id); // a late reply finds no transaction and is dropped
    return {Outcome::TimedOut, {}};
}

bool DdeClientConnection::post(DdeMessageType type, const QList<QByteArray>& fields)
{
    return isOpen() && m_channel->send({type, ++m_lastId, fields});
}

void DdeClientConnection::close()
{
    // Cleared first, so that an end reported while closing queues no notice; a close from this
    // side is not announced to the end handler.
    m_ready = false;
    m_notices.clear();
    if (m_channel)
        m_channel->close();
    failPending();
}

void DdeClientConnection::handleFrame(const DdeFrame& frame)
{
    switch (frame.type) {
    case DdeMessageType::Ack:
    case DdeMessageType::Nack:
    case DdeMessageType::Data: {
        // Gives null for an id no longer waited for, such as a reply after its timeout.
        Pending* pending = m_pending.take(frame.id);
        if (!pending)
            return;
        pending->done = true;
        pending->reply.outcome = frame.type == DdeMessageType::Ack    ? Outcome::Ack
                                 : frame.type == DdeMessageType::Nack ? Outcome::Nack
                                                                      : Outcome::Data;
        if (frame.type == DdeMessageType::Data)
            pending->reply.value = frame.fields.at(0);
        pending->loop->quit();
        return;
    }
    case DdeMessageType::AdviseData:
        if (m_ready)
            queueNotice({false, frame.fields.at(0)});
        return;
    default:
        qWarning("dde: server sent a client message, ending the conversation");
        m_channel->close();
        // Treated like a hang-up by the server. If the end is reported twice, the second call
        // finds m_ready false and queues nothing.
        endedByServer();
    }
}

void DdeClientConnection::endedByServer()
{
    const bool wasReady = m_ready;
    m_ready = false;
    failPending();
    if (wasReady)
        queueNotice({true, {}});
}

void DdeClientConnection::failPending()
{
    // Empties the map before waking anyone, so the loop walks a private copy. quit() only asks a
    // loop to end, so the waiters' stack entries are still valid here.
    const QHash<quint32, Pending*> pending = std::exchange(m_pending, {});
    for (Pending* p : pending) {
        p->done = true;
        p->reply = {};
        p->loop->quit();
    }
}

// Handlers run later from the event loop, not inside frame handling. Three notices queued before
// the loop turns share one dispatch.
void DdeClientConnection::queueNotice(Notice notice)
{
    m_notices.push_back(std::move(notice));
    if (m_dispatchQueued)
        return;
    m_dispatchQueued = true;
    QMetaObject::invokeMethod(this, &DdeClientConnection::dispatchNotices, Qt::QueuedConnection);
}

void DdeClientConnection::dispatchNotices()
{
    // Reset before the handlers run, so a notice arriving while a handler waits in a nested loop
    // can schedule its own dispatch.
    m_dispatchQueued = false;
    QPointer<DdeClientConnection> self(this);
    while (self && !m_notices.empty()) {
        const Notice notice = std::move(m_notices.front());
        m_notices.pop_front();
        // Copies: a handler may destroy this connection and with it the members.
        const AdviseHandler onAdvise = m_onAdvise;
        const EndHandler onEnded = m_onEnded;
        // Exceptions must not travel through Qt's event loop, which called this method; the
        // remaining notices are still delivered.
        try {
            if (notice.ended)
                onEnded();
            else
                onAdvise(notice.item);
        } catch (...) {
            qWarning("dde: an error escaped a notice handler and was dropped");
        }
    }
}
