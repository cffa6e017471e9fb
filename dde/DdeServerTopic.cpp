/*
 * Keeps one topic's items under their folded names, so spellings that differ only in case share
 * one entry.
 */
#include "DdeServerTopic.h"

#include "DdeName.h"

const DdeServerTopic::Item* DdeServerTopic::item(const QString& name) const
{
    const auto found = m_items.constFind(DdeName::fold(name));
    return found == m_items.cend() ? nullptr : &found.value();
}

DdeServerTopic::Item& DdeServerTopic::ensureItem(const QString& name)
{
    Item& item = m_items[DdeName::fold(name)];
    if (item.name.isEmpty())
        item.name = name;
    return item;
}

bool DdeServerTopic::setValue(const QString& name, const QByteArray& value)
{
    Item& item = ensureItem(name);
    // A new item starts empty, so first setting it to an empty value returns false.
    if (item.value == value)
        return false;
    item.value = value;
    return true;
}
