/*
 * Opens the conversation, binds the item to it, then discards the change events recorded so far.
 */
#include "RigItemClient.h"

#include "ServiceNames.h"

RigItemClient::RigItemClient(const QString& topic, const QString& item)
{
    m_conv.SetLink(ServiceNames::service, topic);
    m_item.setDdeConv(&m_conv);
    m_item.setDdeItem(item);
    m_changes.clear();
}
