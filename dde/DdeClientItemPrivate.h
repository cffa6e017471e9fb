#pragma once

#include "DdeClientConnection.h"
#include "DdeClientItem.h"

#include <QByteArray>
#include <QPointer>
#include <optional>

// The state of a TDdeClientItem. Every bind, restart and refresh bumps the generation; code
// after a wait goes on only while the item lives and no newer one of these has started.
class TDdeClientItem::Private
{
    Q_DISABLE_COPY_MOVE(Private)

public:
    explicit Private(TDdeClientItem* owner) : q(owner) {}

    // Bind: see TDdeClientItem::setDdeItem.
    void bind(const QString& newName);
    // After a connect: start the link anew and fetch the value; OnChange once.
    void restartLink();
    // On an advise notice: fetch the value; OnChange when it came.
    void refresh();
    // Ends unbound: no name, no link, empty text; OnChange.
    void unbind();

    TDdeClientItem* const q;
    QPointer<TDdeClientConv> conv;
    QString name;
    // The name the running link was started with; empty when no link runs.
    QString link;
    // The stored value as received.
    QByteArray value;
    quint64 generation = 0;

private:
    struct LinkOutcome {
        bool linked = false;
        bool arrived = false;
    };

    bool isCurrent(const QPointer<TDdeClientItem>& self, quint64 number) const;
    // Starts the warm link and requests the value; a refused link unbinds the item. Nothing
    // when the item moved on meanwhile.
    std::optional<LinkOutcome> linkAndFetch(const QPointer<TDdeClientItem>& self, quint64 number);
    // Requests the value and stores data that came: whether it came, or nothing when the item
    // moved on meanwhile.
    std::optional<bool> fetch(const QPointer<TDdeClientItem>& self, quint64 number);
    void stopLink();
    DdeClientConnection::Reply transact(DdeMessageType type, const QList<QByteArray>& fields);
};
