/*
 * Carries Unix signals into the event loop through a socket pair: the handler writes a byte to one
 * end, and the notifier on the other has drain() empty it and emit the Qt signal.
 */
#include "TerminationWatcher.h"

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int g_writeFd = -1;

void onSignal(int)
{
    const char byte = 1;
    // Only async-signal-safe calls here; a full pipe already wakes the loop.
    [[maybe_unused]] const ssize_t written = write(g_writeFd, &byte, 1);
}

void setHandler(void (*handler)(int))
{
    struct sigaction action {
    };
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : kSignals)
        sigaction(number, &action, nullptr);
}
} // namespace

TerminationWatcher::TerminationWatcher(QObject* parent) : QObject(parent)
{
    // Non-blocking, so neither the handler on a full socket nor drain() on an empty one stalls.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, m_fds) != 0)
        return;
    g_writeFd = m_fds[0];
    m_notifier = std::make_unique<QSocketNotifier>(m_fds[1], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &TerminationWatcher::drain);
    setHandler(onSignal);
}

TerminationWatcher::~TerminationWatcher()
{
    // Handlers go first, so that a late signal cannot write to a closed or reused descriptor.
    setHandler(SIG_DFL);
    g_writeFd = -1;
    m_notifier.reset();
    for (int fd : m_fds) {
        if (fd >= 0)
            close(fd);
    }
}

void TerminationWatcher::drain()
{
    char bytes[16];
    // Signals that came together are emptied together and emitted once.
    while (read(m_fds[1], bytes, sizeof bytes) > 0) {
    }
    emit terminationRequested();
}
