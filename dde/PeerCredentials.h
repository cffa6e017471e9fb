#pragma once

#include <QtGlobal>
#include <optional>
#include <sys/types.h>

// The user at the other end of a connected local socket, from the kernel (SO_PEERCRED).
class PeerCredentials
{
public:
    // The peer's user id; nothing when the descriptor is no connected local socket.
    static std::optional<uid_t> peerUid(qintptr descriptor);
    // The process that connected; nothing when the descriptor is no connected local socket.
    static std::optional<pid_t> peerPid(qintptr descriptor);
    // True when the peer runs as this process's effective user.
    static bool isSameUser(qintptr descriptor);
};
