#pragma once

#include <QByteArray>
#include <QList>

// Message types of the wire protocol (docs/dde-protocol.md). Client to server: transactions;
// server to client: replies carrying the transaction id, and notices.
enum class DdeMessageType : quint8 {
    Connect = 0x01,
    AdviseStart = 0x02,
    AdviseStop = 0x03,
    Request = 0x04,
    Execute = 0x05,
    Ack = 0x10,
    Nack = 0x11,
    Data = 0x12,
    AdviseData = 0x20,
};

// Kinds of field a message carries; the decoder checks each against its kind.
enum class DdeFieldKind : quint8 {
    Name,  // 1 to DdeFrame::kMaxName bytes, no NUL: a service, topic or item name
    Byte,  // exactly one byte: a version or flags
    Bytes, // any bytes: a value or a command
};

// One message: type, transaction id and fields, with its encoding.
struct DdeFrame {
    // Largest frame on the wire, length prefix included.
    static constexpr qsizetype kMaxFrame = 64 * 1024;
    // Length prefix, type byte and transaction id.
    static constexpr qsizetype kHeader = 4 + 1 + 4;
    static constexpr qsizetype kMaxName = 255;
    static constexpr quint8 kVersion = 1;
    // AdviseStart flag: a warm link, whose notices carry no value.
    static constexpr quint8 kNoData = 0x01;
    // Longest wait of a synchronous transaction; also the time a server gives a client to
    // send its connect and to finish a frame it has begun.
    static constexpr int kTimeoutMs = 1000;

    // The fields a message type carries: kinds in order; the last maxFields - minFields are
    // optional.
    struct Shape {
        DdeFieldKind kinds[3] = {};
        int minFields = 0;
        int maxFields = 0;
    };
    // False for a byte that names no message type.
    static bool shapeOf(quint8 type, Shape* shape);

    DdeMessageType type = DdeMessageType::Ack;
    quint32 id = 0;
    QList<QByteArray> fields;

    // The frame's bytes; empty when it would exceed kMaxFrame.
    QByteArray encode() const;
    bool operator==(const DdeFrame&) const = default;
};
