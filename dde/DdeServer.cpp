#include "DdeServer.h"

#include "DdeName.h"
#include "DdeServerConversation.h"
#include "DdeServerTopic.h"
#include "DdeServiceLock.h"
#include "DdeSocketPath.h"
#include "PeerCredentials.h"

#include <QLocalServer>
#include <QLocalSocket>

namespace
{
// A socket that takes connections belongs to a running server, whatever the lock says.
bool answers(const QString& path)
{
    QLocalSocket probe;
    probe.connectToServer(path);
    const bool answering = probe.state() != QLocalSocket::UnconnectedState;
    probe.abort();
    return answering;
}
} // namespace

DdeServer::DdeServer(const QString& service, QObject* parent) : QObject(parent), m_service(service)
{
}

DdeServer::~DdeServer()
{
    close();
}

QString DdeServer::service() const
{
    return m_service;
}

bool DdeServer::listen()
{
    if (isListening())
        return true;
    m_error.clear();
    const QString path = DdeSocketPath::socketPath(m_service, &m_error);
    const QString lockPath = DdeSocketPath::lockPath(m_service, &m_error);
    if (path.isEmpty() || lockPath.isEmpty())
        return false;
    auto lock = std::make_unique<DdeServiceLock>();
    if (!lock->acquire(lockPath, &m_error))
        return false;
    if (answers(path)) {
        m_error = QStringLiteral("The service is already served");
        return false;
    }
    QLocalServer::removeServer(path); // a socket left behind by a server that died
    auto listener = std::make_unique<QLocalServer>(this);
    if (!listener->listen(path)) {
        m_error = listener->errorString();
        return false;
    }
    m_listener = listener.release();
    connect(m_listener, &QLocalServer::newConnection, this, &DdeServer::acceptConnections);
    m_lock = std::move(lock);
    return true;
}

bool DdeServer::isListening() const
{
    return m_listener != nullptr;
}

QString DdeServer::errorString() const
{
    return m_error;
}

void DdeServer::close()
{
    const QList<DdeServerConversation*> open = m_conversations;
    for (DdeServerConversation* conversation : open)
        conversation->end();
    delete m_listener; // removes the socket file
    m_listener = nullptr;
    m_lock.reset();
}

void DdeServer::addTopic(const QString& topic)
{
    ensureTopic(topic);
}

void DdeServer::setValue(const QString& topic, const QString& item, const QByteArray& value)
{
    DdeServerTopic& known = ensureTopic(topic);
    if (!known.setValue(item, value))
        return;
    const QString folded = DdeName::fold(known.name());
    for (DdeServerConversation* conversation : std::as_const(m_conversations)) {
        if (DdeName::fold(conversation->topic()) == folded)
            conversation->notifyChange(item, value);
    }
}

QByteArray DdeServer::value(const QString& topic, const QString& item) const
{
    const DdeServerTopic* known = this->topic(topic);
    const DdeServerTopic::Item* found = known ? known->item(item) : nullptr;
    return found ? found->value : QByteArray();
}

int DdeServer::conversationCount() const
{
    return int(conversations().size());
}

QList<quint64> DdeServer::conversations() const
{
    QList<quint64> ids;
    for (const DdeServerConversation* conversation : m_conversations) {
        if (conversation->isOpen())
            ids.append(conversation->id());
    }
    return ids;
}

QString DdeServer::conversationTopic(quint64 conversation) const
{
    const DdeServerConversation* found = find(conversation);
    return found ? found->topic() : QString();
}

int DdeServer::linkCount(const QString& topic, const QString& item) const
{
    const QString folded = DdeName::fold(topic);
    int count = 0;
    for (const DdeServerConversation* conversation : m_conversations) {
        if (conversation->isOpen() && DdeName::fold(conversation->topic()) == folded &&
            conversation->hasLink(item))
            ++count;
    }
    return count;
}

void DdeServer::endConversation(quint64 conversation)
{
    if (DdeServerConversation* found = find(conversation))
        found->end();
}

void DdeServer::setTopicRefused(const QString& topic, bool refused)
{
    ensureTopic(topic).setRefused(refused);
}

void DdeServer::setLinkRefused(const QString& topic, const QString& item, bool refused)
{
    ensureTopic(topic).ensureItem(item).linkRefused = refused;
}

void DdeServer::setRequestRefused(const QString& topic, const QString& item, bool refused)
{
    ensureTopic(topic).ensureItem(item).requestRefused = refused;
}

void DdeServer::setSilent(bool silent)
{
    m_silent = silent;
}

void DdeServer::sendRaw(quint64 conversation, const QByteArray& bytes)
{
    if (DdeServerConversation* found = find(conversation))
        found->sendRaw(bytes);
}

void DdeServer::acceptConnections()
{
    while (QLocalSocket* socket = m_listener->nextPendingConnection()) {
        if (socket->state() != QLocalSocket::ConnectedState ||
            !PeerCredentials::isSameUser(socket->socketDescriptor())) {
            qWarning("dde: refused a connection from another user");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        m_conversations.append(new DdeServerConversation(this, m_nextConversation++, socket));
    }
}

void DdeServer::conversationFinished(quint64 conversation)
{
    DdeServerConversation* finished = find(conversation);
    if (!finished)
        return;
    m_conversations.removeOne(finished);
    finished->deleteLater(); // it may be inside its own socket's handler
    if (!finished->topic().isEmpty())
        QMetaObject::invokeMethod(
            this, [this, conversation] { emit conversationEnded(conversation); },
            Qt::QueuedConnection);
}

DdeServerConversation* DdeServer::find(quint64 conversation) const
{
    for (DdeServerConversation* open : m_conversations) {
        if (open->id() == conversation)
            return open;
    }
    return nullptr;
}

DdeServerTopic* DdeServer::topic(const QString& name) const
{
    return m_topics.value(DdeName::fold(name)).get();
}

DdeServerTopic& DdeServer::ensureTopic(const QString& name)
{
    std::shared_ptr<DdeServerTopic>& known = m_topics[DdeName::fold(name)];
    if (!known)
        known = std::make_shared<DdeServerTopic>(name);
    return *known;
}
