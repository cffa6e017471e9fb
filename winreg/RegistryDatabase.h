#pragma once

#include "DatabaseFileWatch.h"
#include "RegKeyHandle.h"
#include "RegStatus.h"
#include "RegType.h"
#include "RegValue.h"
#include "RegistryReadCache.h"

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <chrono>
#include <functional>
#include <map>

struct sqlite3;
struct sqlite3_stmt;
class SqliteStatement;

// The SQLite connection behind a registry store and its open keys: the schema, the lookups by
// case-folded name and the writes in IMMEDIATE transactions. Opened on first use; a failed
// open is tried again by the next call. Every call records its outcome for errorText().
// Key and value lookups are answered from memory while no commit has happened since. When the
// database file or its WAL index is replaced at its path, the connection moves to the new one:
// reads notice within the file check interval, writes at once.
class RegistryDatabase
{
public:
    RegistryDatabase(QString path, bool forceReadOnly);
    ~RegistryDatabase();
    Q_DISABLE_COPY_MOVE(RegistryDatabase)

    // The handle of a key id just read through this connection. A key found before the
    // connection moved to a replaced database file counts as deleted from then on, save the
    // root.
    RegKeyHandle handle(qint64 id) const { return {id, m_moves}; }

    // Opens the connection if it is not open; Success when it can be used.
    RegStatus open();
    // True when the open connection may not write.
    bool isReadOnly() const { return m_readOnly; }
    // How long a call waits for another process's lock before it gives up.
    std::chrono::milliseconds lockWait() const { return m_lockWait; }
    void setLockWait(std::chrono::milliseconds wait);
    // How long reads go on without looking whether the files were replaced.
    std::chrono::milliseconds fileCheckInterval() const { return m_files.interval(); }
    void setFileCheckInterval(std::chrono::milliseconds interval);

    // Follows names down from the key from; FileNotFound when one is missing.
    RegStatus findKey(const RegKeyHandle& from, const QStringList& names, qint64& id);
    // Opens an existing key by its path below the key from (as RegKey::openSubkey): a
    // malformed path gives InvalidParameter, and write access asked of a read-only connection
    // AccessDenied.
    RegStatus openPath(const RegKeyHandle& from, QStringView path, bool writable, qint64& id);
    // Like findKey, creating the missing keys in one transaction; an existing key is only
    // looked up, so that opening it never waits for another process's write lock. Looks for
    // replaced files at once, as writes do: the key is opened to be written.
    RegStatus createKey(const RegKeyHandle& from, const QStringList& names, qint64& id);
    // Deletes the key at the path below the root with its whole subtree in one transaction.
    RegStatus deleteKey(const QStringList& names);

    RegStatus queryValue(const RegKeyHandle& key, QStringView name, RegType& type, quint32& size);
    RegStatus readValue(const RegKeyHandle& key, QStringView name, quint32 bufferSize,
                        RegValue& value);
    RegStatus setValue(const RegKeyHandle& key, QStringView name, RegType type,
                       QByteArrayView data);
    // Sets every value in one transaction.
    RegStatus setValues(const RegKeyHandle& key, const QList<RegValue>& values);
    RegStatus deleteValue(const RegKeyHandle& key, QStringView name);
    RegStatus subkeyNames(const RegKeyHandle& key, QStringList& names);
    RegStatus values(const RegKeyHandle& key, QList<RegValue>& values);

    // Records the outcome of a call made by a store or key (for errorText()); returns status.
    RegStatus record(RegStatus status);
    // Refuses a write because the connection is read-only, saying why; AccessDenied.
    RegStatus refuseWrite();
    // The last failure with the database file named; empty after a success.
    QString errorText() const { return m_errorText; }

private:
    // Opens the connection, or moves it to replaced files: before a write it looks for them at
    // once, else when the file check interval has passed. A write fails while the connection
    // cannot leave the old files yet.
    RegStatus connect(bool beforeWrite);
    // connect(), then KeyDeleted when key was found in files the connection has left.
    RegStatus connectTo(const RegKeyHandle& key, bool beforeWrite);
    // Opens the connection; walEmptied when this connection has just emptied the WAL at the
    // path, which then belongs to no other file.
    RegStatus openConnection(bool walEmptied);
    // Closes the connection to replaced files, after moving what must not stay in its WAL into
    // its database file (then walEmptied); false, with the connection kept, while a reader of
    // the old files keeps that from being done (a write waits for it up to the lock wait).
    bool leaveReplaced(DatabaseFileWatch::Replaced replaced, bool beforeWrite, bool& walEmptied);
    // Moves every frame of the WAL into the database file, waiting for other connections when
    // told; true when all are there.
    bool checkpoint(bool wait);
    RegStatus prepareSchema();
    RegStatus createSchema();
    void close();
    // A statement of the connection, prepared at its first use and kept: the statements of
    // the one-second reads are the same every time. sql must live as long as the connection
    // (a literal), and one statement is never in use twice at once.
    SqliteStatement statement(const char* sql);
    RegStatus failure(int sqliteResult, RegStatus ioStatus);
    RegStatus fail(RegStatus status, const QString& detail);
    // Runs body in an IMMEDIATE transaction on key and commits when it succeeds.
    RegStatus change(const RegKeyHandle& key, const std::function<RegStatus()>& body);
    RegStatus insertMissingKeys(const RegKeyHandle& from, const QStringList& names, qint64& id);
    RegStatus keyExists(qint64 key);
    RegStatus absent(int stepResult, qint64 key);
    RegStatus childKey(qint64 parent, const QString& name, qint64& id);
    RegStatus findKeyByNames(qint64 from, const QStringList& names, qint64& id);
    RegStatus findKeyInOne(qint64 from, const QStringList& names, qint64& id);
    // The value's row (name, type, data); FileNotFound or KeyDeleted when there is none.
    RegStatus valueRow(const RegKeyHandle& key, QStringView name, RegValue& row);
    // The statement that follows `depth` names down from a key, made once per depth.
    const char* pathSql(qsizetype depth);
    RegStatus insertKey(qint64 parent, const QString& name, qint64& id);
    // Inserts or replaces one value inside a transaction.
    RegStatus upsertValue(qint64 key, QStringView name, RegType type, QByteArrayView data);
    RegStatus listRows(const char* sql, const RegKeyHandle& key,
                       const std::function<void(const SqliteStatement&)>& takeRow);

    QString m_path;
    bool m_forceReadOnly = false;
    bool m_readOnly = false;
    std::chrono::milliseconds m_lockWait{5000};
    sqlite3* m_connection = nullptr;
    QString m_errorText;
    RegistryReadCache m_cache;
    DatabaseFileWatch m_files;
    quint64 m_moves = 0; // how often the connection has moved to replaced files
    QHash<const char*, sqlite3_stmt*> m_prepared;
    std::map<qsizetype, QByteArray> m_pathSql; // node-based: the texts never move
};
