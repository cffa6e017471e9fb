#pragma once

#include "RegStatus.h"
#include "RegValue.h"
#include "WalChangeWatch.h"

#include <QHash>
#include <QString>
#include <utility>

struct sqlite3;

// The answers of one connection's lookups, kept while the database has not changed since they
// were given: a program that reads its settings every second then costs no file lock per
// read. Any commit, of this process or another, forgets them all. Only answers are kept
// (found, not found, key deleted), never a failure of the database itself.
class RegistryReadCache
{
public:
    struct Key {
        RegStatus status = RegStatus::Success;
        qint64 id = 0;
    };
    struct Value {
        RegStatus status = RegStatus::Success;
        RegValue value;
    };

    // Starts keeping answers for the connection's database, if it is in WAL mode (then true);
    // the connection must have read it and stay open while attached.
    bool attach(sqlite3* connection);
    void detach();
    // Forgets every answer.
    void clear();

    // The answer kept for a key path below the key from, or for a value, if it still holds.
    // Paths and names are kept as they were asked for: looking them up costs no case folding.
    const Key* key(qint64 from, const QString& path);
    const Value* value(qint64 key, const QString& name);
    void keepKey(qint64 from, const QString& path, const Key& answer);
    void keepValue(qint64 key, const QString& name, const Value& answer);

private:
    bool holds();
    static bool isAnswer(RegStatus status);

    WalChangeWatch m_watch;
    QHash<std::pair<qint64, QString>, Key> m_keys;
    QHash<std::pair<qint64, QString>, Value> m_values;
};
