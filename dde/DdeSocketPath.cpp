/*
 * Maps a service name to the socket and lock file paths that stand for it. pathFor() joins a
 * private directory, created on demand, with an encoded stem and a suffix, so both files of a
 * service differ in the suffix alone. Failures travel up as an empty string with the reason in
 * *error, which callers must therefore supply.
 */
#include "DdeSocketPath.h"

#include "DdeName.h"

#include <QCryptographicHash>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
// Longest stem written out; longer names become a digest so the path fits a socket address.
constexpr qsizetype kMaxStem = 64;

// Requires an absolute path to a directory owned by the effective user in which entries can be
// created. stat() follows symlinks, so a link to such a directory is accepted here, unlike in
// ensurePrivateDir().
bool isUsableRuntimeDir(const QString& path)
{
    if (path.isEmpty() || !path.startsWith(QLatin1Char('/')))
        return false;
    const QByteArray native = QFile::encodeName(path);
    struct stat info {
    };
    return stat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == geteuid() && access(native.constData(), W_OK | X_OK) == 0;
}

// Creates the directory 0700 when missing, then accepts it only as a real directory (no
// symlink) of this user with mode 0700.
bool ensurePrivateDir(const QString& path, QString* error)
{
    const QByteArray native = QFile::encodeName(path);
    if (mkdir(native.constData(), 0700) == 0) {
        chmod(native.constData(), 0700); // the umask may have taken bits away
    } else if (errno != EEXIST) {
        *error = QStringLiteral("Cannot create %1: %2")
                     .arg(path, QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    struct stat info {
    };
    // lstat() looks at the entry itself, so a symlink fails S_ISDIR. The mask 07777 includes the
    // setuid, setgid and sticky bits: mode 01700 is refused just like 0755.
    if (lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != geteuid() || (info.st_mode & 07777) != 0700) {
        *error = QStringLiteral("%1 is not a private directory of this user").arg(path);
        return false;
    }
    return true;
}
} // namespace

QString DdeSocketPath::directory(QString* error)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // The choice is made once: if the subdirectory of a usable runtime directory is refused, the
    // result is empty and /tmp is not tried.
    const QString path = isUsableRuntimeDir(runtime)
                             ? runtime + QStringLiteral("/vandrel-dde")
                             : QStringLiteral("/tmp/vandrel-dde-%1").arg(geteuid());
    return ensurePrivateDir(path, error) ? path : QString();
}

QString DdeSocketPath::stem(const QString& service)
{
    // Folding comes first so that spellings which fold alike share one socket and one lock.
    const QByteArray bytes = DdeName::toWire(DdeName::fold(service));
    QString out;
    for (const char c : bytes) {
        // A '.' (0x2E) becomes "%2E"; the width of 2 keeps the leading zero of small bytes, so
        // 0x0A gives "%0A".
        const bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        out += plain ? QString(QLatin1Char(c))
                     : QStringLiteral("%%1").arg(quint8(c), 2, 16, QLatin1Char('0')).toUpper();
    }
    // The limit counts written characters, three for an escaped byte: 22 escaped bytes make 66 and
    // switch to the digest form, which is 33 characters long.
    if (out.size() <= kMaxStem)
        return out;
    // '+' never appears in a written-out stem, so a digest cannot collide with one.
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    return QLatin1Char('+') + QString::fromLatin1(digest.left(32));
}

QString DdeSocketPath::socketPath(const QString& service, QString* error)
{
    return pathFor(service, ".sock", error);
}

QString DdeSocketPath::lockPath(const QString& service, QString* error)
{
    return pathFor(service, ".lock", error);
}

QString DdeSocketPath::pathFor(const QString& service, const char* suffix, QString* error)
{
    const QString dir = directory(error);
    if (dir.isEmpty())
        return {};
    const QString path = dir + QLatin1Char('/') + stem(service) + QLatin1String(suffix);
    // Measured in encoded bytes, not QString characters. The >= keeps one byte of sun_path for the
    // terminating zero.
    if (QFile::encodeName(path).size() >= qsizetype(sizeof(sockaddr_un::sun_path))) {
        *error = QStringLiteral("Socket path too long: %1").arg(path);
        return {};
    }
    return path;
}
