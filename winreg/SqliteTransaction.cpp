/*
 * Begins the transaction on construction and rolls it back on destruction for as long as m_open is
 * set.
 */
#include "SqliteTransaction.h"

#include <sqlite3.h>

SqliteTransaction::SqliteTransaction(sqlite3* database)
    : m_database(database),
      m_beginResult(sqlite3_exec(database, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr)),
      m_open(m_beginResult == SQLITE_OK)
{
}

SqliteTransaction::~SqliteTransaction()
{
    if (m_open)
        sqlite3_exec(m_database, "ROLLBACK", nullptr, nullptr, nullptr);
}

int SqliteTransaction::commit()
{
    const int result = sqlite3_exec(m_database, "COMMIT", nullptr, nullptr, nullptr);
    // After a failed COMMIT m_open stays set, so the destructor still rolls back.
    if (result == SQLITE_OK)
        m_open = false;
    return result;
}
