#include "DdeClientItem.h"

#include "AnsiCodec.h"
#include "DdeClientConvPrivate.h"
#include "DdeClientItemPrivate.h"
#include "DdeName.h"
#include "DdeWait.h"

#include <QScopeGuard>
#include <QThread>

TDdeClientItem::TDdeClientItem(QObject* owner) : QObject(owner), d(std::make_unique<Private>(this))
{
}

TDdeClientItem::~TDdeClientItem()
{
    setDdeConv(nullptr);
}

TDdeClientConv* TDdeClientItem::DdeConv() const
{
    return d->conv;
}

void TDdeClientItem::setDdeConv(TDdeClientConv* conv)
{
    if (conv == d->conv)
        return;
    // The old conversation's link is left to end with that conversation: nothing is sent, so
    // closing down sends nothing but the disconnect. Notices for it find no item.
    if (d->conv)
        d->conv->d->items.removeAll(this);
    d->link.clear();
    d->conv = conv;
    if (conv)
        conv->d->items.append(this);
}

QString TDdeClientItem::DdeItem() const
{
    return d->name;
}

void TDdeClientItem::setDdeItem(const QString& name)
{
    d->bind(name);
}

QString TDdeClientItem::Text() const
{
    const qsizetype nul = d->value.indexOf('\0');
    QByteArray bytes = nul < 0 ? d->value : d->value.first(nul);
    if (!(d->conv && d->conv->FormatChars())) {
        for (char& c : bytes) {
            if (c >= 1 && c <= 31)
                c = ' ';
        }
    }
    return AnsiCodec::decode(bytes);
}

void TDdeClientItem::Private::bind(const QString& newName)
{
    QPointer<TDdeClientItem> self(q);
    const quint64 number = ++generation;
    const bool first = name.isEmpty();
    name = newName;
    if (newName.isEmpty()) {
        stopLink();
        if (isCurrent(self, number))
            unbind();
        return;
    }
    if (first) {
        emit q->OnChange(q);
        if (!isCurrent(self, number))
            return;
    }
    stopLink();
    if (!isCurrent(self, number))
        return;
    value.clear();
    const std::optional<LinkOutcome> outcome = linkAndFetch(self, number);
    // Refused: unbound, which raised OnChange; the bind raises once more at its end.
    if (outcome && (outcome->linked ? outcome->arrived : isCurrent(self, number)))
        emit q->OnChange(q);
}

void TDdeClientItem::Private::restartLink()
{
    QPointer<TDdeClientItem> self(q);
    const quint64 number = ++generation;
    link.clear();
    const std::optional<LinkOutcome> outcome = linkAndFetch(self, number);
    if (outcome && outcome->linked)
        emit q->OnChange(q);
}

void TDdeClientItem::Private::refresh()
{
    // A refresh of this item that began inside the innermost loop of someone else's is still
    // under way there: it waits for the server, or its handlers do.
    if (refreshLevel >= DdeWait::foreignLevel()) {
        refreshAgain = true;
        return;
    }
    QPointer<TDdeClientItem> self(q);
    const quint64 number = ++generation;
    const int outerLevel = std::exchange(refreshLevel, QThread::currentThread()->loopLevel());
    const auto ended = qScopeGuard([this, self, outerLevel] {
        if (self)
            refreshEnded(outerLevel);
    });
    if (fetch(self, number).value_or(false))
        emit q->OnChange(q);
}

void TDdeClientItem::Private::refreshEnded(int outerLevel)
{
    refreshLevel = outerLevel;
    if (!std::exchange(refreshAgain, false))
        return;
    // Queued, so the refresh that ends here unwinds first and the next one does not nest in it.
    QMetaObject::invokeMethod(
        q,
        [this] {
            if (conv && !link.isEmpty())
                refresh();
        },
        Qt::QueuedConnection);
}

void TDdeClientItem::Private::unbind()
{
    name.clear();
    link.clear();
    value.clear();
    emit q->OnChange(q);
}

bool TDdeClientItem::Private::isCurrent(const QPointer<TDdeClientItem>& self, quint64 number) const
{
    return self && generation == number;
}

std::optional<TDdeClientItem::Private::LinkOutcome>
TDdeClientItem::Private::linkAndFetch(const QPointer<TDdeClientItem>& self, quint64 number)
{
    const QList<QByteArray> fields{DdeName::toWire(name), QByteArray(1, char(DdeFrame::kNoData))};
    const bool linked =
        transact(DdeMessageType::AdviseStart, fields).outcome == DdeClientConnection::Outcome::Ack;
    if (!isCurrent(self, number))
        return std::nullopt;
    if (!linked) {
        unbind();
        return LinkOutcome{false, false};
    }
    link = name;
    const std::optional<bool> arrived = fetch(self, number);
    if (!arrived)
        return std::nullopt;
    return LinkOutcome{true, *arrived};
}

std::optional<bool> TDdeClientItem::Private::fetch(const QPointer<TDdeClientItem>& self,
                                                   quint64 number)
{
    const DdeClientConnection::Reply reply =
        transact(DdeMessageType::Request, {DdeName::toWire(name)});
    if (!isCurrent(self, number))
        return std::nullopt;
    const bool arrived = reply.outcome == DdeClientConnection::Outcome::Data;
    // An empty value leaves the text as it was; the change is raised all the same.
    if (arrived && !reply.value.isEmpty())
        value = reply.value;
    return arrived;
}

void TDdeClientItem::Private::stopLink()
{
    if (link.isEmpty())
        return;
    const QString running = std::exchange(link, QString());
    transact(DdeMessageType::AdviseStop, {DdeName::toWire(running)});
}

DdeClientConnection::Reply TDdeClientItem::Private::transact(DdeMessageType type,
                                                             const QList<QByteArray>& fields)
{
    if (!conv)
        return {};
    return conv->d->transact(type, fields);
}
