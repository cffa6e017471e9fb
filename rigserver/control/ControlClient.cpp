/*
 * Sends one request over the control socket and blocks until a full answer line has come or the
 * time is up. The words go out as one line of JSON, and the line that comes back is unpacked into
 * a success flag and a text. Failures to find, reach or understand the server take the same form,
 * so a caller handles one kind of result.
 */
#include "ControlClient.h"

#include "ControlRequest.h"
#include "ControlServer.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>

ControlClient::Answer ControlClient::request(const QStringList& words, int timeoutMs)
{
    QString error;
    const QString path = ControlServer::socketPath(&error);
    if (path.isEmpty())
        return {false, error};
    // One deadline covers connecting and waiting together: if connecting takes 3000 of 10000 ms,
    // 7000 are left for the answer.
    QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(int(deadline.remainingTime()))) {
        const bool absent = socket.error() == QLocalSocket::ServerNotFoundError ||
                            socket.error() == QLocalSocket::ConnectionRefusedError;
        return {false, unreachableText(absent, socket.errorString())};
    }
    socket.write(requestLine(words));
    // An answer may arrive in pieces, so this waits until a newline is there.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(int(deadline.remainingTime())))
            return {false, QStringLiteral("no answer from civ-commander (") + socket.errorString() +
                               QLatin1Char(')')};
    }
    return answerFromLine(socket.readLine());
}

QByteArray ControlClient::requestLine(const QStringList& words)
{
    return ControlRequest::encode(words) + '\n';
}

ControlClient::Answer ControlClient::answerFromLine(const QByteArray& line)
{
    // Text that is not a JSON object gives an empty object here, which then lacks "ok" and counts
    // as malformed.
    const QJsonObject answer = QJsonDocument::fromJson(line).object();
    if (!answer.contains(QStringLiteral("ok")))
        return {false, QStringLiteral("malformed answer from civ-commander")};
    return {answer.value(QStringLiteral("ok")).toBool(),
            answer.value(QStringLiteral("text")).toString()};
}

QString ControlClient::unreachableText(bool absent, const QString& socketError)
{
    return absent ? QStringLiteral("civ-commander is not running")
                  : QStringLiteral("cannot reach civ-commander (") + socketError + QLatin1Char(')');
}
