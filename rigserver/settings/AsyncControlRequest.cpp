/*
 * Sends one request line over a local socket and turns whatever comes first, an answer line, a
 * socket error or the timeout, into a single call of done. These paths all end in finish, which
 * empties m_done, so a later signal finds nothing to call. The object is a heap child of context
 * and deletes itself afterwards.
 */
#include "AsyncControlRequest.h"

#include "ControlServer.h"

void AsyncControlRequest::send(const QStringList& words, int timeoutMs, QObject* context, Done done)
{
    auto* request = new AsyncControlRequest(timeoutMs, context, std::move(done));
    QString error;
    const QString path = ControlServer::socketPath(&error);
    if (path.isEmpty()) {
        // Answered from the event loop, as every other outcome is.
        QTimer::singleShot(0, request, [request, error] { request->finish({false, error}); });
        return;
    }
    const QByteArray line = ControlClient::requestLine(words);
    connect(&request->m_socket, &QLocalSocket::connected, request,
            [request, line] { request->m_socket.write(line); });
    request->m_socket.connectToServer(path);
}

AsyncControlRequest::AsyncControlRequest(int timeoutMs, QObject* context, Done done)
    : QObject(context), m_done(std::move(done))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        finish({false, QStringLiteral("no answer from civ-commander")});
    });
    connect(&m_socket, &QLocalSocket::readyRead, this, &AsyncControlRequest::readAnswer);
    connect(&m_socket, &QLocalSocket::errorOccurred, this, &AsyncControlRequest::fail);
    m_timer.start(timeoutMs);
}

void AsyncControlRequest::finish(const ControlClient::Answer& answer)
{
    if (!m_done)
        return;
    // m_done is emptied before abort, whose signals could lead back here, and done runs last, from
    // a local copy, so it may start another request.
    const Done done = std::exchange(m_done, nullptr);
    m_timer.stop();
    m_socket.abort();
    deleteLater();
    done(answer);
}

void AsyncControlRequest::readAnswer()
{
    // A partial line stays buffered until a later readyRead completes it.
    if (m_socket.canReadLine())
        finish(ControlClient::answerFromLine(m_socket.readLine()));
}

void AsyncControlRequest::fail(QLocalSocket::LocalSocketError error)
{
    const bool absent =
        error == QLocalSocket::ServerNotFoundError || error == QLocalSocket::ConnectionRefusedError;
    finish({false, ControlClient::unreachableText(absent, m_socket.errorString())});
}
