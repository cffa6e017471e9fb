/*
 * Wraps one sqlite3_stmt so that binding, stepping and reading columns work alike whether the
 * object owns the statement or borrows it. Bind calls return the object for chaining and come
 * before the first step(); columns are read after a step() that gave SQLITE_ROW.
 */
#include "SqliteStatement.h"

#include <sqlite3.h>

SqliteStatement::SqliteStatement(sqlite3* database, const char* sql)
    : m_prepareResult(sqlite3_prepare_v2(database, sql, -1, &m_statement, nullptr))
{
}

SqliteStatement::SqliteStatement(sqlite3_stmt* prepared) : m_statement(prepared), m_owned(false) {}

SqliteStatement::~SqliteStatement()
{
    if (m_owned) {
        sqlite3_finalize(m_statement);
        return;
    }
    // A kept statement left mid-run would hold its read transaction open and refuse new bindings.
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

SqliteStatement& SqliteStatement::bind(int index, qint64 value)
{
    sqlite3_bind_int64(m_statement, index, value);
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    // utf8 dies on return, so SQLITE_TRANSIENT makes SQLite take its own copy.
    sqlite3_bind_text(m_statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    return *this;
}

SqliteStatement& SqliteStatement::bindBlob(int index, QByteArrayView data)
{
    // A null pointer would bind SQL NULL; an empty value is an empty blob.
    static const char empty = 0;
    sqlite3_bind_blob(m_statement, index, data.isEmpty() ? &empty : data.data(), int(data.size()),
                      SQLITE_TRANSIENT);
    return *this;
}

int SqliteStatement::step()
{
    if (m_prepareResult != SQLITE_OK)
        return m_prepareResult;
    return sqlite3_step(m_statement);
}

qint64 SqliteStatement::columnInt(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

QString SqliteStatement::columnText(int column) const
{
    // Fetched before the length is asked for, as fetching may convert the value to UTF-8 and
    // change its byte count.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(m_statement, column));
}

QByteArray SqliteStatement::columnBlob(int column) const
{
    const auto* data = static_cast<const char*>(sqlite3_column_blob(m_statement, column));
    return QByteArray(data, sqlite3_column_bytes(m_statement, column));
}
