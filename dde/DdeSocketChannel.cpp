/*
 * Ties a LocalStream to a DdeFrameDecoder: bytes that arrive are read in slices, fed to the
 * decoder and handed on as whole frames, while outgoing frames are encoded and written to the
 * stream. m_open governs everything: it is set once at construction, and every loop and send
 * checks it. Failures go through end(), which reports them, while close() shuts down silently.
 */
#include "DdeSocketChannel.h"

#include "LocalStream.h"

#include <QTimer>

namespace
{
// Read in slices so one flood of bytes never holds more than a frame or so in memory at once.
constexpr qsizetype kReadSlice = DdeFrame::kMaxFrame;
} // namespace

DdeSocketChannel::DdeSocketChannel(std::unique_ptr<LocalStream> stream, FrameHandler onFrame,
                                   CloseHandler onEnded)
    : m_stream(std::move(stream)), m_onFrame(std::move(onFrame)), m_onEnded(std::move(onEnded))
{
    // The unique_ptr must be the sole owner; a parent destroyed first would delete the stream a
    // second time.
    m_stream->setParent(nullptr);
    QObject::connect(m_stream.get(), &LocalStream::readyRead, m_stream.get(),
                     [this] { readAvailable(); });
    QObject::connect(m_stream.get(), &LocalStream::failed, m_stream.get(), [this] { end(); });
    // Nothing sets m_open to true later, so a stream still connecting here gives a channel that
    // stays closed.
    m_open = m_stream->isConnected();
}

DdeSocketChannel::~DdeSocketChannel()
{
    close();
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
    if (m_stream->bytesToWrite() + bytes.size() > kMaxBacklog) {
        qWarning("dde: peer stopped reading, ending the conversation");
        end();
        return false;
    }
    // A failed write() leaves the stream Unconnected without emitting failed(), so the end has to
    // be reported from here.
    if (!m_stream->write(bytes))
        end();
    return m_open;
}

void DdeSocketChannel::close()
{
    m_open = false;
    m_stream->abort();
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
    // Bytes of a partial frame may already be waiting in the decoder; their clock starts now.
    watchPartialFrame();
}

void DdeSocketChannel::readAvailable()
{
    while (m_open) {
        const QByteArray bytes = m_stream->read(kReadSlice);
        m_decoder.feed(bytes);
        // m_onFrame may call close() or send(), either of which can close the channel, so m_open
        // is checked again before each frame.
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
        // A short read took all that had come; the notifier calls again for the rest.
        if (bytes.size() < kReadSlice)
            break;
    }
    // read() notices the peer's close without a signal. Checking only after the loop delivers the
    // frames already decoded first.
    if (!m_stream->isConnected())
        end();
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
    // close() clears m_open before m_onEnded runs, so a nested or repeated call stops here and the
    // end is reported once.
    if (!m_open)
        return;
    close();
    m_onEnded();
}
