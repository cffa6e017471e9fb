#pragma once

#include "DdeClientConv.h"
#include "DdeClientItem.h"

#include <QSignalSpy>
#include <QString>

// One conversation of the service "CI-V Commander" with one bound item, as Vandrel holds them,
// counting the item's change events from the bind on.
class RigItemClient
{
public:
    // Connects to topic and binds item; check isOpen() for the outcome.
    RigItemClient(const QString& topic, const QString& item);
    Q_DISABLE_COPY_MOVE(RigItemClient)

    // The conversation is open.
    bool isOpen() const { return m_conv.isOpen(); }
    // The item's current text.
    QString text() const { return m_item.Text(); }
    // Change events since the bind returned.
    qsizetype changes() const { return m_changes.size(); }
    // Close events of the conversation.
    qsizetype closes() const { return m_closes.size(); }
    // The conversation, for executes and closing.
    TDdeClientConv& conv() { return m_conv; }
    // The item, for watching each change.
    TDdeClientItem& item() { return m_item; }

private:
    TDdeClientConv m_conv;
    TDdeClientItem m_item;
    QSignalSpy m_closes{&m_conv, &TDdeClientConv::OnClose};
    QSignalSpy m_changes{&m_item, &TDdeClientItem::OnChange};
};
