#pragma once

#include <QString>
#include <atomic>
#include <chrono>
#include <thread>

struct sqlite3;

// Another writer of the registry database: holds its write lock from construction until
// release() (or releaseAfter()'s time has passed, or destruction).
class HeldRegistryLock
{
public:
    explicit HeldRegistryLock(const QString& databasePath);
    ~HeldRegistryLock();
    Q_DISABLE_COPY_MOVE(HeldRegistryLock)

    // True while the lock is held.
    bool isHeld() const { return m_held; }
    void release();
    // Releases the lock from a thread of its own once wait has passed, so that a call blocked
    // on this thread can take the lock then.
    void releaseAfter(std::chrono::milliseconds wait);

private:
    sqlite3* m_database = nullptr;
    std::atomic<bool> m_held = false;
    std::thread m_releaser;
};
