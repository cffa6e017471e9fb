#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <memory>

class DdeServerConversation;
class DdeServerTopic;
class DdeServiceLock;
class QLocalServer;

// One DDE service served over a local socket in the user's private runtime directory: topics
// with named items, requests answered from the stored values, warm and hot advise links kept
// per conversation, a notice to every linked conversation when a value changes, and executes
// handed to the owner. Names compare without regard to case. Single instance per user and
// service. Everything runs on the thread that owns the object.
class DdeServer : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DdeServer)

public:
    // service: the service name clients connect to, e.g. "CI-V Commander".
    explicit DdeServer(const QString& service, QObject* parent = nullptr);
    // Ends every conversation and stops listening.
    ~DdeServer() override;

    // The service name as given to the constructor.
    QString service() const;
    // Starts serving. False, with errorString() set, when the runtime directory is unsafe or
    // another server of this user already serves the service (also when several start at once).
    bool listen();
    // True between a successful listen() and close().
    bool isListening() const;
    // Why the last listen() failed.
    QString errorString() const;
    // Ends every conversation, stops listening and frees the service name.
    void close();

    // Makes a topic known; clients can connect to known topics only. Adding it again is harmless.
    void addTopic(const QString& topic);
    // Sets an item's value (ANSI bytes), creating topic and item as needed. When the value
    // differs from the stored one, every conversation with a link on the item gets a notice.
    void setValue(const QString& topic, const QString& item, const QByteArray& value);
    // The stored value; empty when topic or item are unknown.
    QByteArray value(const QString& topic, const QString& item) const;

    // Number of open conversations (connected and past the topic handshake).
    int conversationCount() const;
    // Ids of the open conversations, oldest first.
    QList<quint64> conversations() const;
    // The topic of an open conversation; empty when the id is unknown.
    QString conversationTopic(quint64 conversation) const;
    // Number of advise links on an item, over all conversations.
    int linkCount(const QString& topic, const QString& item) const;
    // Ends one conversation by closing its socket (the client sees the server end it).
    void endConversation(quint64 conversation);

    // Fault injection, for tests.
    // Refuses connects to the topic (a known topic still).
    void setTopicRefused(const QString& topic, bool refused);
    // Refuses advise starts on the item.
    void setLinkRefused(const QString& topic, const QString& item, bool refused);
    // Answers requests of the item with "no data".
    void setRequestRefused(const QString& topic, const QString& item, bool refused);
    // Answers no transaction at all (connects included) while on; notices still go out.
    void setSilent(bool silent);
    // Writes raw bytes (for example a malformed frame) to an open conversation.
    void sendRaw(quint64 conversation, const QByteArray& bytes);

signals:
    // A client opened a conversation on a topic.
    void conversationStarted(quint64 conversation, const QString& topic);
    // A conversation ended, by either side.
    void conversationEnded(quint64 conversation);
    // A client sent an execute: the command bytes up to their terminating NUL.
    void executeReceived(quint64 conversation, const QString& topic, const QByteArray& command);

private:
    friend class DdeServerConversation;
    void acceptConnections();
    void conversationFinished(quint64 conversation);
    DdeServerConversation* find(quint64 conversation) const;
    DdeServerTopic* topic(const QString& name) const;
    DdeServerTopic& ensureTopic(const QString& name);

    QString m_service;
    QString m_error;
    bool m_silent = false;
    quint64 m_nextConversation = 1;
    std::unique_ptr<DdeServiceLock> m_lock;
    QLocalServer* m_listener = nullptr;
    QHash<QString, std::shared_ptr<DdeServerTopic>> m_topics;
    QList<DdeServerConversation*> m_conversations;
};
