#include "WalChangeWatch.h"

#include "SqliteStatement.h"

#include <atomic>
#include <cstring>
#include <sqlite3.h>

namespace
{
// SQLite maps its WAL index in regions of this size; the header lies in the first.
constexpr int kIndexRegionSize = 32768;

bool inWalMode(sqlite3* connection)
{
    SqliteStatement mode(connection, "PRAGMA main.journal_mode");
    return mode.step() == SQLITE_ROW && mode.columnText(0) == QLatin1String("wal");
}
} // namespace

bool WalChangeWatch::attach(sqlite3* connection)
{
    detach();
    // Asking for the region of a connection that has no index would create one.
    if (!inWalMode(connection))
        return false;
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(connection, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
        !file || !file->pMethods || file->pMethods->iVersion < 2 || !file->pMethods->xShmMap)
        return false;
    // The region is mapped already (the connection has read), so this hands out SQLite's own
    // mapping, valid while the connection keeps its WAL open. A connection that may not write
    // the index says SQLITE_READONLY and maps it all the same.
    volatile void* region = nullptr;
    const int result = file->pMethods->xShmMap(file, 0, kIndexRegionSize, 0, &region);
    if ((result != SQLITE_OK && result != SQLITE_READONLY) || !region)
        return false;
    m_header = static_cast<const unsigned char*>(const_cast<void*>(region));
    changed();
    return true;
}

void WalChangeWatch::detach()
{
    m_header = nullptr;
}

bool WalChangeWatch::changed()
{
    if (!m_header)
        return true;
    // Other processes write the header; take what they wrote before this look.
    std::atomic_thread_fence(std::memory_order_acquire);
    std::array<unsigned char, kHeaderSize> now{};
    std::memcpy(now.data(), m_header, kHeaderSize);
    const bool differs = now != m_seen;
    m_seen = now;
    return differs;
}
