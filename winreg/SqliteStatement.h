#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

// One prepared SQLite statement, finalised when destroyed. Names and data are bound as
// parameters, never spliced into the SQL text.
class SqliteStatement
{
public:
    // Prepares sql; a failure shows in the result of step(). Finalised when destroyed.
    SqliteStatement(sqlite3* database, const char* sql);
    // Uses a statement that its owner prepared once and keeps: reset and unbound when
    // destroyed, ready for the next use.
    explicit SqliteStatement(sqlite3_stmt* prepared);
    ~SqliteStatement();
    Q_DISABLE_COPY_MOVE(SqliteStatement)

    // Binds parameter index (1-based) to an integer, a text (UTF-8) or bytes.
    SqliteStatement& bind(int index, qint64 value);
    SqliteStatement& bind(int index, const QString& text);
    SqliteStatement& bindBlob(int index, QByteArrayView data);

    // Runs one step: SQLITE_ROW, SQLITE_DONE or the error code (also a failed preparation).
    int step();

    // Columns of the current row (0-based).
    qint64 columnInt(int column) const;
    QString columnText(int column) const;
    QByteArray columnBlob(int column) const;

private:
    sqlite3_stmt* m_statement = nullptr;
    int m_prepareResult = 0;
    bool m_owned = true;
};
