#pragma once

#include "DdeClientConnection.h"
#include "DdeClientConv.h"
#include "DdeClientItem.h"

#include <QList>
#include <QPointer>

// The state of a TDdeClientConv: its names, its current connection and its items. Every wait
// may run nested code that closes, reconnects or destroys the conversation, so code after a
// wait checks a QPointer and the attempt counter before going on.
class TDdeClientConv::Private
{
    Q_DISABLE_COPY_MOVE(Private)

public:
    explicit Private(TDdeClientConv* owner) : q(owner) {}

    // Opens a fresh connection to service and topic; false also when superseded meanwhile.
    bool connect();
    // Starts the program "service topic" when allowed; true when it started.
    bool startProgram();
    // The program closes the conversation: OnClose when it was open.
    void closeConversation();
    // The conversation ended, by either side: OnClose when it was open.
    void conversationEnded();
    // The server announced a change of an item: each linked item of that name fetches it.
    void adviseData(const QByteArray& item);
    // Runs an action on each bound item (after a connect: restart its link; after a failed
    // one: unbind it), as long as the conversation lives and no newer connect began.
    void eachBoundItem(quint64 attemptNumber, void (TDdeClientItem::Private::*action)());
    // A synchronous transaction on the current connection; Closed when there is none.
    DdeClientConnection::Reply transact(DdeMessageType type, const QList<QByteArray>& fields);
    // An asynchronous send on the current connection; false when closed.
    bool post(DdeMessageType type, const QList<QByteArray>& fields);

    TDdeClientConv* const q;
    QString service;
    QString topic;
    TDataMode mode = TDataMode::ddeAutomatic;
    bool formatChars = false;
    std::function<bool()> programStartAllowed;
    std::unique_ptr<DdeClientConnection> connection;
    // Open from a successful connect until OnClose: at most one OnClose per conversation.
    bool live = false;
    // Bumped by every connect and close, so an outer SetLink sees a nested one replace it.
    quint64 attempt = 0;
    QList<TDdeClientItem*> items;

private:
    QList<QPointer<TDdeClientItem>> boundItems() const;
    void dropLinks();
};
