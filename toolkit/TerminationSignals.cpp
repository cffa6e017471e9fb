#include "TerminationSignals.h"

#include "Application.h"

#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{
int g_pipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
unsigned g_graceSeconds = 10;
volatile sig_atomic_t g_signal = SIGTERM; // the last stop signal, for the stuck case
volatile sig_atomic_t g_taken = 0;        // the GUI thread has taken a request
char g_stuckMessage[256] = {};            // written as it stands by the alarm's handler

void onSignal(int signal)
{
    g_signal = signal;
    // Armed before the byte goes out, so that the draining that follows it always cancels it.
    // Once a request is taken the program is already ending by its own bounded steps.
    if (!g_taken)
        ::alarm(g_graceSeconds);
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_pipe[1], &byte, 1);
}

void onStuck(int)
{
    [[maybe_unused]] const auto written =
        ::write(STDERR_FILENO, g_stuckMessage, std::strlen(g_stuckMessage));
    std::signal(g_signal, SIG_DFL);
    std::raise(g_signal);
}

void install(int signal, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
}
} // namespace

TerminationSignals::TerminationSignals(std::chrono::seconds grace)
{
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    g_graceSeconds = unsigned(grace.count());
    g_taken = 0;
    std::snprintf(g_stuckMessage, sizeof g_stuckMessage,
                  "%s: the main thread did not take the stop request within %u s; ending without "
                  "the normal shut-down, nothing saved\n",
                  qUtf8Printable(Application::title()), g_graceSeconds);
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::drain);
    install(SIGALRM, onStuck);
    for (int signal : kSignals)
        install(signal, onSignal);
}

TerminationSignals::~TerminationSignals()
{
    for (int signal : kSignals)
        std::signal(signal, SIG_DFL);
    ::alarm(0);
    std::signal(SIGALRM, SIG_DFL);
    if (g_pipe[0] >= 0) {
        ::close(g_pipe[0]);
        ::close(g_pipe[1]);
        g_pipe[0] = g_pipe[1] = -1;
    }
}

void TerminationSignals::ending()
{
    g_taken = 1;
    ::alarm(0);
}

void TerminationSignals::drain()
{
    char bytes[16];
    while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
    }
    g_taken = 1;
    ::alarm(0);
    Application::terminate();
}
