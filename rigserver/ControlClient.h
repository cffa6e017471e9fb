#pragma once

#include <QString>
#include <QStringList>

// The client side of the control socket (see ControlServer): sends one request and waits for
// its answer. Blocking, for command-line tools; never use it on a thread that serves the
// control socket itself.
class ControlClient
{
public:
    struct Answer {
        bool ok = false; // the server carried the command out
        QString text;    // its answer, or why it failed (also when the server is unreachable)
    };

    // Sends command and arguments and waits at most timeoutMs for the answer.
    static Answer request(const QStringList& words, int timeoutMs = 10000);
};
