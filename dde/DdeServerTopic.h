#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// One topic of a DdeServer: its items with their values and the faults set on them for tests.
class DdeServerTopic
{
public:
    struct Item {
        QString name;
        QByteArray value;
        bool linkRefused = false;
        bool requestRefused = false;
    };

    explicit DdeServerTopic(const QString& name) : m_name(name) {}

    QString name() const { return m_name; }
    bool isRefused() const { return m_refused; }
    void setRefused(bool refused) { m_refused = refused; }
    // The item of that name (compared without case); null when unknown.
    const Item* item(const QString& name) const;
    // The item of that name, created with an empty value when unknown.
    Item& ensureItem(const QString& name);
    // Stores a value; true when it differs from the one stored before.
    bool setValue(const QString& name, const QByteArray& value);

private:
    QString m_name;
    bool m_refused = false;
    QHash<QString, Item> m_items; // by folded name
};
