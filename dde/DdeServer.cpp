/*
 * Serves one named service: it accepts local clients, keeps topics with their item values, and
 * passes value changes to the conversations linked to them. listen takes the service lock, clears
 * a stale socket and starts the listener, whose descriptors become conversations in
 * acceptConnection. Conversations answer their clients from the shared topic table and come back
 * through conversationFinished when they end. The held lock is what counts as listening, so it
 * outlives a socket that is being replaced. Topics are stored under their folded names, and
 * conversations are found by id.
 */
#include "DdeServer.h"

#include "DdeListener.h"
#include "DdeName.h"
#include "DdeServerConversation.h"
#include "DdeServerTopic.h"
#include "DdeServiceLock.h"
#include "DdeServiceProbe.h"
#include "DdeSocketPath.h"
#include "LocalStream.h"
#include "PeerCredentials.h"

#include <QFile>
#include <unistd.h>

DdeServer::DdeServer(const QString& service, QObject* parent)
    : QObject(parent), m_service(service),
      m_listener(std::make_unique<DdeListener>([this](int fd) { acceptConnection(fd); }))
{
    connect(m_listener.get(), &DdeListener::lost, this, &DdeServer::listenAgain);
}

// The conversationEnded signals queued by this close are dropped with the object, so no slot sees
// them.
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
    // The lock stays local until the listener is up, so each failed return below releases it. It
    // must be held before the probe and the unlink, or two servers starting together could remove
    // each other's socket.
    auto lock = std::make_unique<DdeServiceLock>();
    if (!lock->acquire(lockPath, &m_error))
        return false;
    // A socket that takes connections belongs to a running server, whatever the lock says.
    if (DdeServiceProbe::answers(path)) {
        m_error = QStringLiteral("The service is already served");
        return false;
    }
    ::unlink(QFile::encodeName(path).constData()); // a socket left behind by a server that died
    if (!m_listener->listen(path, &m_error))
        return false;
    m_lock = std::move(lock);
    return true;
}

bool DdeServer::isListening() const
{
    return m_lock != nullptr;
}

QString DdeServer::errorString() const
{
    return m_error;
}

void DdeServer::close()
{
    // Ending a conversation removes it from m_conversations, so the loop runs over a copy.
    const QList<DdeServerConversation*> open = m_conversations;
    for (DdeServerConversation* conversation : open)
        conversation->end();
    m_listener->close(); // removes the socket file
    // The lock goes last, so a successor cannot start while this socket file is still in place.
    m_lock.reset();
}

void DdeServer::setMaxConversations(int most)
{
    // Lowering the cap ends nobody: with 5 open and a cap of 3, new clients are refused until 2
    // are left.
    m_maxConversations = most;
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
        // Clients still without a topic are left out here, though they count towards the cap.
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

qint64 DdeServer::conversationProcess(quint64 conversation) const
{
    const DdeServerConversation* found = find(conversation);
    return found ? found->peerProcess() : 0;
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
    // Conversations already open on the topic go on; the flag is read when a client connects.
    ensureTopic(topic).setRefused(refused);
}

void DdeServer::setLinkRefused(const QString& topic, const QString& item, bool refused)
{
    // Creates the item with an empty value if needed; links already held stay.
    ensureTopic(topic).ensureItem(item).linkRefused = refused;
}

void DdeServer::setRequestRefused(const QString& topic, const QString& item, bool refused)
{
    ensureTopic(topic).ensureItem(item).requestRefused = refused;
}

void DdeServer::setSilent(bool silent)
{
    // Frames that arrive while silent are dropped, not answered later.
    m_silent = silent;
}

void DdeServer::setAnswerDelay(int milliseconds)
{
    m_answerDelayMs = milliseconds;
}

void DdeServer::sendRaw(quint64 conversation, const QByteArray& bytes)
{
    if (DdeServerConversation* found = find(conversation))
        found->sendRaw(bytes);
}

void DdeServer::acceptConnection(int descriptor)
{
    if (!PeerCredentials::isSameUser(descriptor)) {
        qWarning("dde: refused a connection from another user");
        ::close(descriptor);
        return;
    }
    if (m_conversations.size() >= m_maxConversations) {
        // Closed before its connect is answered: the client sees the connect fail.
        if (!std::exchange(m_full, true))
            qWarning("dde: %d conversations open, refusing new ones", m_maxConversations);
        ::close(descriptor);
        return;
    }
    // Rearms the warning, so each new spell at the cap is logged once.
    m_full = false;
    auto stream = std::make_unique<LocalStream>();
    stream->adopt(descriptor);
    m_conversations.append(
        new DdeServerConversation(this, m_nextConversation++, std::move(stream)));
}

void DdeServer::listenAgain(const QString& reason)
{
    // The service lock and the open conversations are kept while the socket is replaced; only when
    // that fails does the whole server close.
    qWarning("dde: %s; listening anew", qPrintable(reason));
    QString error;
    const QString path = DdeSocketPath::socketPath(m_service, &error);
    if (!path.isEmpty()) {
        ::unlink(QFile::encodeName(path).constData());
        if (m_listener->listen(path, &error))
            return;
    }
    m_error = error;
    close();
    emit serviceLost(reason + QStringLiteral("; ") + error);
}

void DdeServer::conversationFinished(quint64 conversation)
{
    DdeServerConversation* finished = find(conversation);
    if (!finished)
        return;
    m_conversations.removeOne(finished);
    finished->deleteLater(); // it may be inside its own socket's handler
    // Without a topic no conversationStarted was queued, so no end is announced either.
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
    // An unknown name gives a null pointer; otherwise the table's own reference keeps the topic
    // alive after the temporary is gone.
    return m_topics.value(DdeName::fold(name)).get();
}

DdeServerTopic& DdeServer::ensureTopic(const QString& name)
{
    // The first spelling stays: after "Prices", a call with "PRICES" returns the same topic, still
    // named "Prices".
    std::shared_ptr<DdeServerTopic>& known = m_topics[DdeName::fold(name)];
    if (!known)
        known = std::make_shared<DdeServerTopic>(name);
    return *known;
}
