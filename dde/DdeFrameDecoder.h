#pragma once

#include "DdeFrame.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

// Incremental decoder of the frames arriving on one connection. Bytes go in as they come; whole
// frames come out. The first malformed, oversized or unknown frame makes it fail for good, so
// the owner ends the connection.
class DdeFrameDecoder
{
public:
    // Appends received bytes; ignored once failed.
    void feed(QByteArrayView bytes);
    // The next whole frame, or nothing when more bytes are needed or the decoder failed.
    std::optional<DdeFrame> next();
    // True after a malformed frame.
    bool failed() const { return !m_error.isEmpty(); }
    // What was wrong with the frame that made the decoder fail.
    QString error() const { return m_error; }
    // Bytes received but not yet decoded: the start of an incomplete frame.
    qsizetype pending() const { return m_buffer.size() - m_pos; }

private:
    std::optional<DdeFrame> fail(const QString& error);
    std::optional<DdeFrame> parse(QByteArrayView body);

    QByteArray m_buffer;
    qsizetype m_pos = 0;
    QString m_error;
};
