/*
 * Sends one request over the control socket as a JSON array on a single line and turns the
 * one-line JSON object that comes back into an Answer. Failing to connect, to get an answer or to
 * make sense of it gives ok false with a text.
 */
#include "ControlClient.h"

#include "ControlServer.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>

ControlClient::Answer ControlClient::request(const QStringList& words, int timeoutMs)
{
    QString error;
    const QString path = ControlServer::socketPath(&error);
    if (path.isEmpty())
        return {false, error};
    // One deadline covers both connecting and waiting: if connecting takes 3000 of 10000 ms, 7000
    // ms are left for the answer.
    QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(int(deadline.remainingTime()))) {
        const bool absent = socket.error() == QLocalSocket::ServerNotFoundError ||
                            socket.error() == QLocalSocket::ConnectionRefusedError;
        return {false, absent ? QStringLiteral("civ-commander is not running")
                              : QStringLiteral("cannot reach civ-commander (") +
                                    socket.errorString() + QLatin1Char(')')};
    }
    // JSON escapes line breaks inside strings, so the '\n' added here is the only one and marks
    // the end of the request.
    socket.write(QJsonDocument(QJsonArray::fromStringList(words)).toJson(QJsonDocument::Compact) +
                 '\n');
    // The answer may arrive in pieces, so this waits until a whole line is there.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(int(deadline.remainingTime())))
            return {false, QStringLiteral("no answer from civ-commander (") + socket.errorString() +
                               QLatin1Char(')')};
    }
    const QJsonObject answer = QJsonDocument::fromJson(socket.readLine()).object();
    // Text that is not JSON parses to an empty object and so ends here too.
    if (!answer.contains(QStringLiteral("ok")))
        return {false, QStringLiteral("malformed answer from civ-commander")};
    return {answer.value(QStringLiteral("ok")).toBool(),
            answer.value(QStringLiteral("text")).toString()};
}
