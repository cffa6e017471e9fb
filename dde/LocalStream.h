#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

class QSocketNotifier;

// One end of a Unix-domain stream connection, driven by the event loop. Reads are taken on
// demand; writes go straight to the descriptor and what the peer cannot take yet is queued and
// sent as it drains. Writing to a peer that went away never raises SIGPIPE.
class LocalStream : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LocalStream)

public:
    enum class State { Unconnected, Connecting, Connected };

    // Between tries of a connect that the listener's full backlog put off.
    static constexpr int kRetryMs = 10;

    explicit LocalStream(QObject* parent = nullptr);
    ~LocalStream() override;

    // Takes over a connected descriptor and closes it in the end.
    void adopt(int descriptor);
    // Connects to the socket at path. Unconnected at once when nobody listens there; Connecting
    // while the listener's backlog is full, trying again until connected, refused or aborted.
    void connectTo(const QString& path);
    State state() const { return m_state; }
    bool isConnected() const { return m_state == State::Connected; }
    // The descriptor, for the peer's credentials; -1 when unconnected.
    int descriptor() const { return m_fd; }
    // Up to max bytes that came; empty when none are waiting. When the peer closed or the
    // connection failed, the stream is Unconnected afterwards.
    QByteArray read(qsizetype max);
    // Sends the bytes, queuing what the peer cannot take yet. False when the connection failed;
    // the stream is then Unconnected.
    bool write(const QByteArray& bytes);
    // Bytes queued and not yet sent.
    qsizetype bytesToWrite() const { return m_output.size(); }
    // Closes at once, dropping queued bytes, without a signal.
    void abort();

signals:
    // A Connecting stream connected.
    void connected();
    // Bytes, or the peer's close, wait to be read.
    void readyRead();
    // The connection failed outside read() and write(): a put-off connect was refused, or
    // queued bytes could not be sent. The stream is Unconnected.
    void failed();

private:
    void tryConnect();
    void becomeConnected();
    void flush();
    void fail();
    qsizetype sendSome(const char* data, qsizetype size);

    int m_fd = -1;
    State m_state = State::Unconnected;
    QByteArray m_address;
    QByteArray m_output;
    std::unique_ptr<QSocketNotifier> m_readNotifier;
    std::unique_ptr<QSocketNotifier> m_writeNotifier;
    QTimer m_retry;
};
