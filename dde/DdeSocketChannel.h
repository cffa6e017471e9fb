#pragma once

#include "DdeFrameDecoder.h"

#include <QtGlobal>
#include <functional>
#include <memory>

class LocalStream;
class QTimer;

// Frames over one connected local stream, for both ends. Every readyRead drains all complete
// frames that came. A malformed frame, a peer that stops reading or the peer's close ends the
// channel and reports it once.
class DdeSocketChannel
{
    Q_DISABLE_COPY_MOVE(DdeSocketChannel)

public:
    using FrameHandler = std::function<void(const DdeFrame&)>;
    using CloseHandler = std::function<void()>;

    // Unsent bytes beyond which the peer counts as stuck and the channel ends.
    static constexpr qint64 kMaxBacklog = 1024 * 1024;

    // Takes over a connected stream. The handlers must not destroy the channel.
    DdeSocketChannel(std::unique_ptr<LocalStream> stream, FrameHandler onFrame,
                     CloseHandler onEnded);
    // Drops the connection without reporting it.
    ~DdeSocketChannel();

    bool isOpen() const { return m_open; }
    // Sends a frame; false when the channel is closed or the frame too large.
    bool send(const DdeFrame& frame);
    // Sends bytes as they are.
    bool sendRaw(const QByteArray& bytes);
    // Closes the connection without reporting it.
    void close();
    // Ends the channel (reporting it) when a frame stays incomplete for longer than
    // milliseconds after its first bytes came.
    void setFrameTimeout(int milliseconds);

private:
    void readAvailable();
    void watchPartialFrame();
    void end();

    std::unique_ptr<LocalStream> m_stream;
    DdeFrameDecoder m_decoder;
    FrameHandler m_onFrame;
    CloseHandler m_onEnded;
    bool m_open = true;
    std::unique_ptr<QTimer> m_frameTimer;
};
