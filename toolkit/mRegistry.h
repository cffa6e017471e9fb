#pragma once

#include "RegStatus.h"

#include <QObject>
#include <QString>

class RegistryStore;

// The registry reader: reads one string value at a time from a fixed key of the current
// user's hive, as 8-bit ANSI text. Every read opens the key by itself and closes it again.
class TmRegistry : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TmRegistry)

public:
    // The hive the key lies in; only the current user's exists here.
    enum class Hive { CurrentUser };

    explicit TmRegistry(QObject* owner = nullptr);

    // The hive of Key.
    Hive RootKey() const { return m_rootKey; }
    void setRootKey(Hive hive) { m_rootKey = hive; }

    // The key path; a leading backslash marks a path from the hive's root and is removed,
    // the rest (a trailing backslash included) is handed to the registry as it is.
    QString Key() const { return m_key; }
    void setKey(const QString& key) { m_key = key; }

    // Part of the component's design; ReadString never creates the key whatever it holds.
    bool CanCreate() const { return m_canCreate; }
    void setCanCreate(bool canCreate) { m_canCreate = canCreate; }

    // The store read from: the current user's unless set; it must outlive this reader.
    void setStore(RegistryStore* store) { m_store = store; }

    // The text of the named value up to its first NUL. Empty when the key cannot be opened
    // (missing, access refused), the value is missing or its size is 0. Throws Exception
    // "Failed to get data for '%s'" when the data cannot be read with the size just queried,
    // and "Invalid data type for '%s'" when it is neither REG_SZ nor REG_EXPAND_SZ.
    QString ReadString(const QString& name) const;

protected:
    // Runs between the size query and the data read, the moment at which another process may
    // change the value; tests override it to be that other writer.
    virtual void sizeQueried(const QString& name) const { Q_UNUSED(name); }

private:
    RegistryStore& store() const;
    void reportUnusableStore(RegStatus status) const;

    Hive m_rootKey = Hive::CurrentUser;
    QString m_key;
    bool m_canCreate = false;
    RegistryStore* m_store = nullptr;
    mutable QString m_reportedProblem; // the store failure last reported, empty when none
};
