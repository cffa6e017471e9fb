#pragma once

#include <QtGlobal>
#include <array>
#include <cstddef>

struct sqlite3;

// Tells without a system call whether a connection, of this process or another, may have
// committed to a WAL-mode SQLite database since the last look. Every commit rewrites the
// header of the database's WAL index (the "-shm" file); this watch compares that header with
// the copy it last saw. It reads the header through the connection's own mapping of the index
// and holds no descriptor of the file: closing one would drop every lock the process holds on
// it, SQLite's mark that the index is in use included.
class WalChangeWatch
{
public:
    WalChangeWatch() = default;
    Q_DISABLE_COPY_MOVE(WalChangeWatch)

    // Watches the WAL index of the connection's main database. False when the connection uses
    // none (the database is not in WAL mode, or its index is kept in the process's memory):
    // changed() then always says true. The connection must have read the database in WAL
    // mode, and must stay open and in WAL mode while attached.
    bool attach(sqlite3* connection);
    void detach();
    bool isAttached() const { return m_header != nullptr; }

    // True when the header differs from the one seen at the previous call or the attach, or
    // when nothing is attached.
    bool changed();

private:
    // The two copies of the WAL-index header, 48 bytes each, at the start of the index.
    static constexpr std::size_t kHeaderSize = 96;

    const unsigned char* m_header = nullptr;
    std::array<unsigned char, kHeaderSize> m_seen{};
};
