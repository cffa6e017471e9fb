/*
 * Keeps one conversation and its items in step: a connect starts links for the bound items, a
 * server notice makes the linked ones fetch, and an end from either side drops the links. Waits
 * and signal handlers can run nested code that reconnects or destroys the object, which is why a
 * QPointer and the attempt counter are checked after them.
 */
#include "DdeClientConv.h"

#include "DdeClientConvPrivate.h"
#include "DdeClientItemPrivate.h"
#include "DdeName.h"
#include "DdeServiceProbe.h"
#include "ProgramStarter.h"

TDdeClientConv::TDdeClientConv(QObject* owner) : QObject(owner), d(std::make_unique<Private>(this))
{
}

TDdeClientConv::~TDdeClientConv()
{
    ++d->attempt;
    d->closeConversation();
    // Items may outlive the conversation. Cut loose, they keep name and value, and a later bind to
    // a name ends as refused, having no conversation to ask.
    for (TDdeClientItem* item : std::as_const(d->items)) {
        item->d->conv = nullptr;
        item->d->link.clear();
    }
}

QString TDdeClientConv::DdeService() const
{
    return d->service;
}
QString TDdeClientConv::DdeTopic() const
{
    return d->topic;
}
TDdeClientConv::TDataMode TDdeClientConv::ConnectMode() const
{
    return d->mode;
}
void TDdeClientConv::setConnectMode(TDataMode mode)
{
    d->mode = mode;
}
bool TDdeClientConv::FormatChars() const
{
    return d->formatChars;
}
void TDdeClientConv::setFormatChars(bool on)
{
    d->formatChars = on;
}
void TDdeClientConv::setProgramStartAllowed(std::function<bool()> allowed)
{
    d->programStartAllowed = std::move(allowed);
}

bool TDdeClientConv::SetLink(const QString& service, const QString& topic)
{
    QPointer<TDdeClientConv> self(this);
    const quint64 attempt = ++d->attempt;
    auto superseded = [&] { return !self || d->attempt != attempt; };
    d->closeConversation();
    // If this is attempt 5 and an OnClose handler calls SetLink, the counter becomes 6, so the
    // outer call stops here and reports whether the newer conversation is open.
    if (superseded())
        return self && isOpen();
    // Stored only after the old conversation has closed, so its OnClose handlers still read the
    // old names.
    d->service = service;
    d->topic = topic;
    bool ok = d->connect();
    if (superseded())
        return self && isOpen();
    if (!ok && d->startProgram()) {
        // The start waited for the program, running events that may have replaced this connect.
        if (superseded())
            return self && isOpen();
        ok = d->connect();
        if (superseded())
            return self && isOpen();
    }
    // Set before the items run, because their transactions return Closed while it is false. It
    // stays false during the connect, so a failed one raises no OnClose.
    d->live = ok;
    d->eachBoundItem(attempt,
                     ok ? &TDdeClientItem::Private::restartLink : &TDdeClientItem::Private::unbind);
    return ok;
}

void TDdeClientConv::CloseLink()
{
    ++d->attempt;
    d->closeConversation();
}

bool TDdeClientConv::ExecuteMacro(const QByteArray& command, bool waitFlg)
{
    Q_UNUSED(waitFlg) // executes are never awaited
    return d->post(DdeMessageType::Execute, {command + '\0'});
}

bool TDdeClientConv::isOpen() const
{
    return d->live && d->connection && d->connection->isOpen();
}

bool TDdeClientConv::Private::startProgram()
{
    if (programStartAllowed && !programStartAllowed())
        return false;
    const auto served = [name = service] { return DdeServiceProbe::isServed(name); };
    return ProgramStarter::start(service + QLatin1Char(' ') + topic, served) > 31;
}

bool TDdeClientConv::Private::connect()
{
    connection = std::make_unique<DdeClientConnection>(
        [this](const QByteArray& item) { adviseData(item); }, [this] { conversationEnded(); });
    // Nested code may replace or destroy the connection during open; the pointer then turns null
    // and the result is false without touching members.
    QPointer<DdeClientConnection> current(connection.get());
    const bool ok = current->open(service, topic);
    return ok && current;
}

void TDdeClientConv::Private::closeConversation()
{
    if (connection)
        connection->close();
    conversationEnded();
}

void TDdeClientConv::Private::conversationEnded()
{
    if (!live)
        return;
    // Cleared before the signal, so a handler that closes again raises no second OnClose. The emit
    // comes last because a handler may destroy the conversation.
    live = false;
    dropLinks();
    emit q->OnClose(q);
}

void TDdeClientConv::Private::adviseData(const QByteArray& item)
{
    const QString folded = DdeName::fold(DdeName::fromWire(item));
    QPointer<TDdeClientConv> self(q);
    // A refresh waits for the server, and meanwhile items may be deleted, moved or relinked, so
    // each is checked again. The running link's name decides, not the item's current one.
    for (const QPointer<TDdeClientItem>& bound : boundItems()) {
        if (!self)
            return;
        if (bound && bound->d->conv == q && !bound->d->link.isEmpty() &&
            DdeName::fold(bound->d->link) == folded)
            bound->d->refresh();
    }
}

void TDdeClientConv::Private::eachBoundItem(quint64 attemptNumber,
                                            void (TDdeClientItem::Private::*action)())
{
    QPointer<TDdeClientConv> self(q);
    for (const QPointer<TDdeClientItem>& bound : boundItems()) {
        if (!self || attempt != attemptNumber)
            return;
        if (bound && bound->d->conv == q && !bound->d->name.isEmpty())
            (bound->d.get()->*action)();
    }
}

DdeClientConnection::Reply TDdeClientConv::Private::transact(DdeMessageType type,
                                                             const QList<QByteArray>& fields)
{
    if (!live || !connection)
        return {};
    return connection->transact(type, fields);
}

bool TDdeClientConv::Private::post(DdeMessageType type, const QList<QByteArray>& fields)
{
    return live && connection && connection->post(type, fields);
}

QList<QPointer<TDdeClientItem>> TDdeClientConv::Private::boundItems() const
{
    QList<QPointer<TDdeClientItem>> out;
    for (TDdeClientItem* item : items)
        out.append(item);
    return out;
}

// Sends no AdviseStop, as the conversation is already over; names and values stay.
void TDdeClientConv::Private::dropLinks()
{
    for (TDdeClientItem* item : std::as_const(items))
        item->d->link.clear();
}
