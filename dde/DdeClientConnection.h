#pragma once

#include "DdeFrame.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <memory>

class DdeSocketChannel;
class QEventLoop;

// The client end of one conversation: the topic handshake, synchronous transactions that wait
// in a local event loop (so notices, ticks and clicks run nested meanwhile), asynchronous sends,
// and the server's notices, handed on in order from a queued call outside the socket's handler.
class DdeClientConnection : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DdeClientConnection)

public:
    // Longest wait of a synchronous transaction, and of the whole connect.
    static constexpr int kTimeoutMs = DdeFrame::kTimeoutMs;

    enum class Outcome { Ack, Nack, Data, TimedOut, Closed };
    struct Reply {
        Outcome outcome = Outcome::Closed;
        QByteArray value;
    };
    using AdviseHandler = std::function<void(const QByteArray& item)>;
    using EndHandler = std::function<void()>;

    // onAdvise: the server announced a change of an item; onEnded: the server ended the
    // conversation (or broke the protocol). Both may destroy the connection.
    DdeClientConnection(AdviseHandler onAdvise, EndHandler onEnded);
    // Closes without reporting; waiting transactions end as Closed.
    ~DdeClientConnection() override;

    // Connects to the service's socket, checks the peer's user and opens the topic, within
    // kTimeoutMs. Other events run meanwhile; the connection may be gone on return (false).
    bool open(const QString& service, const QString& topic);
    // True from a successful open until either side ends the conversation.
    bool isOpen() const;
    // Sends a transaction and waits for its reply, at most kTimeoutMs.
    Reply transact(DdeMessageType type, const QList<QByteArray>& fields);
    // Sends a transaction without waiting; its reply is dropped. False when closed.
    bool post(DdeMessageType type, const QList<QByteArray>& fields);
    // Ends the conversation without reporting it; queued notices are dropped.
    void close();

private:
    struct Pending {
        QEventLoop* loop = nullptr;
        bool done = false;
        Reply reply;
    };
    struct Notice {
        bool ended = false;
        QByteArray item;
    };

    bool connectSocket(const QString& path, int timeoutMs);
    Reply wait(DdeMessageType type, const QList<QByteArray>& fields, int timeoutMs);
    void handleFrame(const DdeFrame& frame);
    void endedByServer();
    void failPending();
    void queueNotice(Notice notice);
    void dispatchNotices();

    AdviseHandler m_onAdvise;
    EndHandler m_onEnded;
    std::unique_ptr<DdeSocketChannel> m_channel;
    bool m_ready = false;
    quint32 m_lastId = 0;
    QHash<quint32, Pending*> m_pending;
    std::deque<Notice> m_notices;
    bool m_dispatchQueued = false;
};
