#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <array>
#include <cstddef>

// Tells without a system call whether a connection, of this process or another, may have
// committed to a WAL-mode SQLite database since the last look. Every connection maps the
// database's WAL index (the "-shm" file), whose header every commit rewrites; this watch maps
// that header read-only and compares it with the copy it last saw.
class WalChangeWatch
{
public:
    WalChangeWatch() = default;
    ~WalChangeWatch();
    Q_DISABLE_COPY_MOVE(WalChangeWatch)

    // Maps the WAL index of the database file at path. False when there is none (the database
    // is not in WAL mode): changed() then always says true. Attach only while a connection to
    // the database is open, which keeps the index in place.
    bool attach(const QByteArray& databasePath);
    void detach();
    bool isAttached() const { return m_header != nullptr; }

    // True when the header differs from the one seen at the previous call or the attach, or
    // when nothing is attached.
    bool changed();

private:
    // The two copies of the WAL-index header, 48 bytes each, at the start of the file.
    static constexpr std::size_t kHeaderSize = 96;

    const unsigned char* m_header = nullptr;
    std::array<unsigned char, kHeaderSize> m_seen{};
};
