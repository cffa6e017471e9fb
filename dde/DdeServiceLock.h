#pragma once

#include <QString>
#include <QtGlobal>

// An exclusive lock on a service's lock file (flock), held for as long as the object lives, so
// only one server of a service runs per user even when several start at the same moment.
class DdeServiceLock
{
    Q_DISABLE_COPY_MOVE(DdeServiceLock)

public:
    DdeServiceLock() = default;
    ~DdeServiceLock();

    // Takes the lock without waiting; false, with *error set, when another holds it.
    bool acquire(const QString& path, QString* error);

private:
    int m_fd = -1;
};
