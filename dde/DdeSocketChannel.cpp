#include "DdeSocketChannel.h"

#include <QLocalSocket>
#include <QTimer>
#include <sys/socket.h>

namespace
{
// Read in slices so one flood of bytes never holds more than a frame or so in memory at once.
constexpr qint64 kReadSlice = DdeFrame::kMaxFrame;
} // namespace

DdeSocketChannel::DdeSocketChannel(QLocalSocket* socket, FrameHandler onFrame, CloseHandler onEnded)
    : m_socket(socket), m_onFrame(std::move(onFrame)), m_onEnded(std::move(onEnded))
{
    m_socket->setParent(nullptr);
    QObject::connect(m_socket.get(), &QLocalSocket::readyRead, m_socket.get(),
                     [this] { readAvailable(); });
    QObject::connect(m_socket.get(), &QLocalSocket::disconnected, m_socket.get(), [this] {
        readAvailable();
        end();
    });
    QObject::connect(m_socket.get(), &QLocalSocket::errorOccurred, m_socket.get(),
                     [this](QLocalSocket::LocalSocketError error) {
                         if (error != QLocalSocket::PeerClosedError)
                             end();
                     });
    m_open = m_socket->state() == QLocalSocket::ConnectedState;
    // Bytes that came before the hand-over raise no readyRead of their own; read them once the
    // owner is set up.
    if (m_open && m_socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(
            m_socket.get(), [this] { readAvailable(); }, Qt::QueuedConnection);
}

DdeSocketChannel::~DdeSocketChannel()
{
    close();
}

qintptr DdeSocketChannel::descriptor() const
{
    return m_socket->socketDescriptor();
}

bool DdeSocketChannel::send(const DdeFrame& frame)
{
    const QByteArray bytes = frame.encode();
    return !bytes.isEmpty() && sendRaw(bytes);
}

bool DdeSocketChannel::sendRaw(const QByteArray& bytes)
{
    if (!m_open)
        return false;
    if (m_socket->bytesToWrite() + bytes.size() > kMaxBacklog) {
        qWarning("dde: peer stopped reading, ending the conversation");
        end();
        return false;
    }
    // With nothing queued, write straight to the descriptor: the socket's own buffered write
    // switches its write notifier on and off, which costs the event loop two wake-ups a frame.
    qsizetype sent = 0;
    if (m_socket->bytesToWrite() == 0) {
        const ssize_t direct = ::send(int(m_socket->socketDescriptor()), bytes.constData(),
                                      size_t(bytes.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
        sent = direct > 0 ? direct : 0; // errors show up in the socket's own write below
    }
    if (sent < bytes.size()) {
        m_socket->write(bytes.constData() + sent, bytes.size() - sent);
        m_socket->flush();
    }
    return m_open;
}

void DdeSocketChannel::close()
{
    if (!m_socket)
        return;
    m_open = false;
    m_socket->disconnect();
    m_socket->abort();
    if (m_frameTimer)
        m_frameTimer->stop();
}

void DdeSocketChannel::setFrameTimeout(int milliseconds)
{
    m_frameTimer = std::make_unique<QTimer>();
    m_frameTimer->setSingleShot(true);
    m_frameTimer->setInterval(milliseconds);
    QObject::connect(m_frameTimer.get(), &QTimer::timeout, [this] {
        qWarning("dde: a frame stayed incomplete for %d ms, ending the conversation",
                 m_frameTimer->interval());
        end();
    });
    watchPartialFrame();
}

void DdeSocketChannel::readAvailable()
{
    while (m_open && m_socket->bytesAvailable() > 0) {
        m_decoder.feed(m_socket->read(kReadSlice));
        while (m_open) {
            const std::optional<DdeFrame> frame = m_decoder.next();
            if (!frame)
                break;
            m_onFrame(*frame);
        }
        if (m_decoder.failed()) {
            qWarning("dde: %s, ending the conversation", qPrintable(m_decoder.error()));
            end();
        }
    }
    watchPartialFrame();
}

// The clock runs from the first bytes of an incomplete frame until the frame is whole.
void DdeSocketChannel::watchPartialFrame()
{
    if (!m_frameTimer)
        return;
    if (!m_open || m_decoder.pending() == 0)
        m_frameTimer->stop();
    else if (!m_frameTimer->isActive())
        m_frameTimer->start();
}

void DdeSocketChannel::end()
{
    if (!m_open)
        return;
    close();
    m_onEnded();
}
