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
    // On an advise notice: fetch the value; OnChange when it came. A notice that comes while
    // the item's refresh waits for the server is served by one more refresh once that one has
    // ended, so waits never nest without bound and the item still ends on the latest value.
    // One that comes while a refresh's handler sits in a loop of someone else's (a modal box),
    // also inside a wait that another item's refresh makes there, is served at once: that loop
    // may run for as long as the user pleases.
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
    // The loop level at which the innermost running refresh began, from its request until its
    // OnChange handlers have returned; -1 when none runs. Refreshes nest only while the
    // handlers of the outer ones sit in a loop of someone else's.
    int refreshLevel = -1;
    // A notice came while a refresh waited for the server.
    bool refreshAgain = false;

private:
    struct LinkOutcome {
        bool linked = false;
        bool arrived = false;
    };

    bool isCurrent(const QPointer<TDdeClientItem>& self, quint64 number) const;
    // Serves a notice that came during the refresh that has just ended; outerLevel is the
    // refresh level from before it began.
    void refreshEnded(int outerLevel);
    // Starts the warm link and requests the value; a refused link unbinds the item. Nothing
    // when the item moved on meanwhile.
    std::optional<LinkOutcome> linkAndFetch(const QPointer<TDdeClientItem>& self, quint64 number);
    // Requests the value and stores data that came: whether it came, or nothing when the item
    // moved on meanwhile.
    std::optional<bool> fetch(const QPointer<TDdeClientItem>& self, quint64 number);
    void stopLink();
    DdeClientConnection::Reply transact(DdeMessageType type, const QList<QByteArray>& fields);
};
