#include "DdeClientItem.h"

#include "AnsiCodec.h"
#include "DdeClientConvPrivate.h"
#include "DdeClientItemPrivate.h"
#include "DdeName.h"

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
    if (d->conv) {
        d->dropLink();
        d->conv->d->items.removeAll(this);
    }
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
    const bool linked = startLink();
    if (!isCurrent(self, number))
        return;
    if (!linked) {
        unbind();
        if (isCurrent(self, number))
            emit q->OnChange(q);
        return;
    }
    link = name;
    bool arrived = false;
    if (fetch(self, number, &arrived) && arrived)
        emit q->OnChange(q);
}

void TDdeClientItem::Private::restartLink()
{
    QPointer<TDdeClientItem> self(q);
    const quint64 number = ++generation;
    link.clear();
    const bool linked = startLink();
    if (!isCurrent(self, number))
        return;
    if (!linked) {
        unbind();
        return;
    }
    link = name;
    bool arrived = false;
    if (fetch(self, number, &arrived))
        emit q->OnChange(q);
}

void TDdeClientItem::Private::refresh()
{
    QPointer<TDdeClientItem> self(q);
    const quint64 number = ++generation;
    bool arrived = false;
    if (fetch(self, number, &arrived) && arrived)
        emit q->OnChange(q);
}

void TDdeClientItem::Private::unbind()
{
    name.clear();
    link.clear();
    value.clear();
    emit q->OnChange(q);
}

void TDdeClientItem::Private::dropLink()
{
    if (!link.isEmpty() && conv)
        conv->d->post(DdeMessageType::AdviseStop, {DdeName::toWire(link)});
    link.clear();
}

bool TDdeClientItem::Private::isCurrent(const QPointer<TDdeClientItem>& self, quint64 number) const
{
    return self && generation == number;
}

bool TDdeClientItem::Private::startLink()
{
    const QList<QByteArray> fields{DdeName::toWire(name), QByteArray(1, char(DdeFrame::kNoData))};
    return transact(DdeMessageType::AdviseStart, fields).outcome ==
           DdeClientConnection::Outcome::Ack;
}

bool TDdeClientItem::Private::fetch(const QPointer<TDdeClientItem>& self, quint64 number,
                                    bool* arrived)
{
    const DdeClientConnection::Reply reply =
        transact(DdeMessageType::Request, {DdeName::toWire(name)});
    if (!isCurrent(self, number))
        return false;
    *arrived = reply.outcome == DdeClientConnection::Outcome::Data;
    // An empty value leaves the text as it was; the change is raised all the same.
    if (*arrived && !reply.value.isEmpty())
        value = reply.value;
    return true;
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
