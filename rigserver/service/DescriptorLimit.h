#pragma once

// The process's limit on open file descriptors (RLIMIT_NOFILE).
class DescriptorLimit
{
public:
    // Descriptors kept for everything but DDE conversations: the sockets' listeners, control
    // connections, the registry, the radio, the event loop.
    static constexpr int kReserve = 64;

    // Raises the soft limit to the hard one; returns the soft limit now in force.
    static long raise();
    // The most DDE conversations to allow under a soft limit of limit descriptors.
    static int conversationsFor(long limit);
};
