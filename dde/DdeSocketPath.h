#pragma once

#include <QString>

// Where the services' sockets live: one socket per service in a private per-user directory
// ($XDG_RUNTIME_DIR/vandrel-dde, or /tmp/vandrel-dde-<uid> when there is no usable runtime
// directory), always a real directory of this user with mode 0700.
class DdeSocketPath
{
public:
    // The directory, created when missing; empty, with *error set, when it is not safe.
    static QString directory(QString* error);
    // The file name stem of a service: the folded name with every byte other than a-z, 0-9, '-'
    // and '_' written as %XX, so no name leaves the directory; long names become a digest.
    static QString stem(const QString& service);
    // Full path of the service's socket; empty, with *error set, on failure.
    static QString socketPath(const QString& service, QString* error);
    // Full path of the service's lock file, beside the socket.
    static QString lockPath(const QString& service, QString* error);

private:
    static QString pathFor(const QString& service, const char* suffix, QString* error);
};
