#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <memory>

class DdeListener;
class DdeServerConversation;
class DdeServerTopic;
class DdeServiceLock;

// One DDE service served over a local socket in the user's private runtime directory: topics
// with named items, requests answered from the stored values, warm and hot advise links kept
// per conversation, a notice to every linked conversation when a value changes, and executes
// handed to the owner. Names compare without regard to case. Single instance per user and
// service. Bounded per peer: conversations beyond a cap are refused, and a peer gets the
// transaction time-out to finish its connect and each frame it starts. A listening socket that
// breaks or vanishes is made anew. Everything runs on the thread that owns the object.
class DdeServer : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DdeServer)

public:
    // Open conversations (connected, with or without a topic) beyond which new ones are refused.
    static constexpr int kDefaultMaxConversations = 1000;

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
    // Caps the open conversations; a connection beyond the cap is closed at once.
    void setMaxConversations(int most);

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
    // The client's process of an open conversation; 0 when unknown.
    qint64 conversationProcess(quint64 conversation) const;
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
    // Answers every transaction that late, in order; notices still go out at once.
    void setAnswerDelay(int milliseconds);
    // Writes raw bytes (for example a malformed frame) to an open conversation.
    void sendRaw(quint64 conversation, const QByteArray& bytes);

signals:
    // A client opened a conversation on a topic.
    void conversationStarted(quint64 conversation, const QString& topic);
    // A conversation ended, by either side.
    void conversationEnded(quint64 conversation);
    // A client sent an execute: the command bytes up to their terminating NUL.
    void executeReceived(quint64 conversation, const QString& topic, const QByteArray& command);
    // The listening socket broke or vanished and could not be made anew: the server has
    // closed, and a new server may take the service.
    void serviceLost(const QString& reason);

private:
    friend class DdeServerConversation;
    void acceptConnection(int descriptor);
    void listenAgain(const QString& reason);
    void conversationFinished(quint64 conversation);
    DdeServerConversation* find(quint64 conversation) const;
    DdeServerTopic* topic(const QString& name) const;
    DdeServerTopic& ensureTopic(const QString& name);

    QString m_service;
    QString m_error;
    bool m_silent = false;
    int m_maxConversations = kDefaultMaxConversations;
    bool m_full = false;
    int m_answerDelayMs = 0;
    quint64 m_nextConversation = 1;
    std::unique_ptr<DdeServiceLock> m_lock;
    std::unique_ptr<DdeListener> m_listener;
    QHash<QString, std::shared_ptr<DdeServerTopic>> m_topics;
    QList<DdeServerConversation*> m_conversations;
};
