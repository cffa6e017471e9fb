#pragma once

#include "DdeFrame.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

class DdeServer;
class DdeServerTopic;
class DdeSocketChannel;
class LocalStream;

// The server end of one conversation: the topic handshake, the transactions of one client and
// its advise links. A client gets the transaction time-out (DdeFrame::kTimeoutMs) to send its
// connect and to finish each frame it starts; one that takes longer is disconnected.
class DdeServerConversation : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DdeServerConversation)

public:
    // Takes over a connected stream whose peer is this user.
    DdeServerConversation(DdeServer* server, quint64 id, std::unique_ptr<LocalStream> stream);
    ~DdeServerConversation() override;

    quint64 id() const { return m_id; }
    // The process of the client (as it connected); 0 when unknown.
    qint64 peerProcess() const { return m_peerProcess; }
    // The topic as the server knows it; empty until the handshake succeeded.
    QString topic() const { return m_topic; }
    // Past the handshake and not ended.
    bool isOpen() const;
    // True when the client holds a link on the item.
    bool hasLink(const QString& item) const;
    // Sends the change notice when the client holds a link on the item.
    void notifyChange(const QString& item, const QByteArray& value);
    // Writes bytes as they are.
    void sendRaw(const QByteArray& bytes);
    // Closes the connection; the server forgets the conversation.
    void end();

private:
    struct Link {
        QByteArray name; // as the client spelled it
        bool noData = true;
    };

    void handleFrame(const DdeFrame& frame);
    void answer(const DdeFrame& frame);
    void handleConnect(const DdeFrame& frame);
    void handleAdviseStart(const DdeFrame& frame, DdeServerTopic& topic);
    void handleAdviseStop(const DdeFrame& frame);
    void handleRequest(const DdeFrame& frame, DdeServerTopic& topic);
    void handleExecute(const DdeFrame& frame);
    void reply(const DdeFrame& to, DdeMessageType type, const QList<QByteArray>& fields = {});
    void finish();

    DdeServer* m_server;
    quint64 m_id;
    qint64 m_peerProcess = 0;
    std::unique_ptr<DdeSocketChannel> m_channel;
    QString m_topic;
    QHash<QString, Link> m_links; // by folded item name
    bool m_finished = false;
    QTimer m_handshakeTimer;
};
