#include "WalChangeWatch.h"

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

WalChangeWatch::~WalChangeWatch()
{
    detach();
}

bool WalChangeWatch::attach(const QByteArray& databasePath)
{
    detach();
    const QByteArray indexPath = databasePath + "-shm";
    const int fd = ::open(indexPath.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status {
    };
    void* mapped = MAP_FAILED;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
        status.st_size >= off_t(kHeaderSize))
        mapped = ::mmap(nullptr, kHeaderSize, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED)
        return false;
    m_header = static_cast<const unsigned char*>(mapped);
    changed();
    return true;
}

void WalChangeWatch::detach()
{
    if (m_header)
        ::munmap(const_cast<unsigned char*>(m_header), kHeaderSize);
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
