/*
 * Defines which fields each message type may carry and turns a message into bytes. The decoder
 * checks incoming frames against these shapes; encode does not consult them, so it writes
 * mismatched fields as they are.
 */
#include "DdeFrame.h"

#include <QtEndian>

bool DdeFrame::shapeOf(quint8 type, Shape* shape)
{
    using K = DdeFieldKind;
    switch (static_cast<DdeMessageType>(type)) {
    case DdeMessageType::Connect:
        *shape = {{K::Byte, K::Name, K::Name}, 3, 3};
        return true;
    case DdeMessageType::AdviseStart:
        *shape = {{K::Name, K::Byte}, 2, 2};
        return true;
    case DdeMessageType::AdviseStop:
    case DdeMessageType::Request:
        *shape = {{K::Name}, 1, 1};
        return true;
    case DdeMessageType::Execute:
    case DdeMessageType::Data:
        *shape = {{K::Bytes}, 1, 1};
        return true;
    case DdeMessageType::Ack:
    case DdeMessageType::Nack:
        *shape = {{}, 0, 0};
        return true;
    case DdeMessageType::AdviseData:
        *shape = {{K::Name, K::Bytes}, 1, 2};
        return true;
    }
    return false;
}

QByteArray DdeFrame::encode() const
{
    qsizetype size = kHeader;
    for (const QByteArray& field : fields)
        size += 4 + field.size();
    if (size > kMaxFrame)
        return {};
    QByteArray out(size, Qt::Uninitialized);
    char* p = out.data();
    // The prefix does not count its own four bytes. An AdviseStart with a 5-byte name and one flag
    // byte takes 9 + (4 + 5) + (4 + 1) = 23 bytes, so 19 is written here.
    qToBigEndian(quint32(size - 4), p);
    p[4] = char(type);
    qToBigEndian(id, p + 5);
    p += kHeader;
    for (const QByteArray& field : fields) {
        qToBigEndian(quint32(field.size()), p);
        std::copy(field.begin(), field.end(), p + 4);
        p += 4 + field.size();
    }
    return out;
}
