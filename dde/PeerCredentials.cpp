/*
 * Asks the kernel for the credentials of a connected socket's peer and hands out its user or
 * process id, passing a failed lookup on as an empty result.
 */
#include "PeerCredentials.h"

#include <sys/socket.h>
#include <unistd.h>

namespace
{
std::optional<ucred> credentialsOf(qintptr descriptor)
{
    if (descriptor < 0)
        return std::nullopt;
    ucred credentials{};
    socklen_t size = sizeof credentials;
    // A shorter answer would leave zeroed fields, and a zero uid would read as root.
    if (getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        size != sizeof credentials)
        return std::nullopt;
    return credentials;
}
} // namespace

std::optional<uid_t> PeerCredentials::peerUid(qintptr descriptor)
{
    const std::optional<ucred> credentials = credentialsOf(descriptor);
    return credentials ? std::optional<uid_t>(credentials->uid) : std::nullopt;
}

std::optional<pid_t> PeerCredentials::peerPid(qintptr descriptor)
{
    const std::optional<ucred> credentials = credentialsOf(descriptor);
    return credentials ? std::optional<pid_t>(credentials->pid) : std::nullopt;
}

bool PeerCredentials::isSameUser(qintptr descriptor)
{
    const std::optional<uid_t> uid = peerUid(descriptor);
    // A failed lookup counts as a different user.
    return uid && *uid == geteuid();
}
