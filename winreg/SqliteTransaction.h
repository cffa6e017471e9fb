#pragma once

#include <QtGlobal>

struct sqlite3;

// A write transaction begun with BEGIN IMMEDIATE, so that it takes the write lock at once
// (waiting out the busy time-out) and can never deadlock against another writer. Rolled back
// when destroyed without commit().
class SqliteTransaction
{
public:
    explicit SqliteTransaction(sqlite3* database);
    ~SqliteTransaction();
    Q_DISABLE_COPY_MOVE(SqliteTransaction)

    // SQLITE_OK when the transaction began.
    int beginResult() const { return m_beginResult; }
    // Commits; the SQLite result code.
    int commit();

private:
    sqlite3* m_database = nullptr;
    int m_beginResult = 0;
    bool m_open = false;
};
