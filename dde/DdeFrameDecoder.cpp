/*
 * Collects received bytes and cuts them into checked frames. One feed may complete several frames,
 * so next is called until it returns nothing; failed then tells a broken stream from a frame still
 * arriving.
 */
#include "DdeFrameDecoder.h"

#include <QtEndian>

void DdeFrameDecoder::feed(QByteArrayView bytes)
{
    if (failed())
        return;
    // Drop what was decoded before growing, so the buffer stays within about one frame.
    if (m_pos > 0) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
    m_buffer.append(bytes);
}

std::optional<DdeFrame> DdeFrameDecoder::next()
{
    if (failed() || pending() < 4)
        return std::nullopt;
    const char* start = m_buffer.constData() + m_pos;
    const quint32 length = qFromBigEndian<quint32>(start);
    if (length < DdeFrame::kHeader - 4)
        return fail(QStringLiteral("frame shorter than its header"));
    // Checked as soon as the prefix is in, so an oversized frame fails without its body being
    // buffered. The largest length accepted is 65532.
    if (length > DdeFrame::kMaxFrame - 4)
        return fail(QStringLiteral("frame of %1 bytes exceeds the limit").arg(length));
    // Nothing is consumed yet, so the next call reads the same prefix again once more bytes are
    // in.
    if (pending() < 4 + qsizetype(length))
        return std::nullopt;
    m_pos += 4 + length;
    return parse(QByteArrayView(start + 4, length));
}

std::optional<DdeFrame> DdeFrameDecoder::fail(const QString& error)
{
    // The text must not be empty, since failed tests for exactly that.
    m_error = error;
    m_buffer.clear();
    m_pos = 0;
    return std::nullopt;
}

namespace
{
bool fieldFits(DdeFieldKind kind, QByteArrayView field)
{
    switch (kind) {
    case DdeFieldKind::Name:
        return !field.isEmpty() && field.size() <= DdeFrame::kMaxName && !field.contains('\0');
    case DdeFieldKind::Byte:
        return field.size() == 1;
    case DdeFieldKind::Bytes:
        return true;
    }
    return false;
}
} // namespace

std::optional<DdeFrame> DdeFrameDecoder::parse(QByteArrayView body)
{
    DdeFrame::Shape shape;
    // next has made sure of at least five bytes, so the type and id can be read unchecked.
    const quint8 type = quint8(body[0]);
    if (!DdeFrame::shapeOf(type, &shape))
        return fail(QStringLiteral("unknown message type %1").arg(type));
    DdeFrame frame;
    frame.type = DdeMessageType(type);
    frame.id = qFromBigEndian<quint32>(body.data() + 1);
    QByteArrayView rest = body.sliced(5);
    while (!rest.isEmpty()) {
        // Comes before the kinds lookup below, keeping its index inside the shape's array.
        if (frame.fields.size() == shape.maxFields)
            return fail(QStringLiteral("too many fields"));
        if (rest.size() < 4)
            return fail(QStringLiteral("truncated field length"));
        const quint32 size = qFromBigEndian<quint32>(rest.data());
        // Subtracting from the remainder, rather than adding 4 to the size, keeps a huge size from
        // wrapping. With 10 bytes left, a field may hold at most 6.
        if (size > quint32(rest.size() - 4))
            return fail(QStringLiteral("field runs past the end of the frame"));
        const QByteArrayView field = rest.sliced(4, size);
        if (!fieldFits(shape.kinds[frame.fields.size()], field))
            return fail(QStringLiteral("malformed field %1").arg(frame.fields.size() + 1));
        frame.fields.append(field.toByteArray());
        rest = rest.sliced(4 + size);
    }
    if (frame.fields.size() < shape.minFields)
        return fail(QStringLiteral("too few fields"));
    return frame;
}
