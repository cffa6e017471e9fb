#pragma once

#include <QByteArray>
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

    // The request line for command and arguments, newline included.
    static QByteArray requestLine(const QStringList& words);
    // The answer that the server's answer line carries.
    static Answer answerFromLine(const QByteArray& line);
    // Why the server could not be reached, from the socket's error.
    static QString unreachableText(bool absent, const QString& socketError);
};
