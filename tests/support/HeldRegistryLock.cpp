/*
 * Holds a write transaction on its own SQLite connection until a rollback ends it, called
 * directly, from a delayed thread or on destruction.
 */
#include "HeldRegistryLock.h"

#include <QFile>
#include <sqlite3.h>

HeldRegistryLock::HeldRegistryLock(const QString& databasePath)
{
    if (sqlite3_open_v2(QFile::encodeName(databasePath).constData(), &m_database,
                        SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
        m_held =
            sqlite3_exec(m_database, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
}

HeldRegistryLock::~HeldRegistryLock()
{
    // The thread uses this object, so it must end before the connection closes; this can take the
    // whole wait.
    if (m_releaser.joinable())
        m_releaser.join();
    release();
    sqlite3_close_v2(m_database);
}

void HeldRegistryLock::release()
{
    // The exchange lets just one caller roll back, even when two threads release at once.
    if (m_held.exchange(false))
        sqlite3_exec(m_database, "ROLLBACK", nullptr, nullptr, nullptr);
}

void HeldRegistryLock::releaseAfter(std::chrono::milliseconds wait)
{
    m_releaser = std::thread([this, wait] {
        std::this_thread::sleep_for(wait);
        release();
    });
}
