/*
 * Checks that frames survive encoding and decoding, that malformed bytes stop the decoder for
 * good, and that both sides keep the size limit. A frame is a big-endian length counting the bytes
 * after it, a type byte, a four-byte id and fields that each carry their own length. Bytes go in
 * through feed() and frames come out through next(). An empty result from next() can mean an
 * unfinished frame or an error, and failed() tells them apart.
 */
#include "DdeFrameDecoder.h"

#include <QTest>
#include <QtEndian>

namespace
{
using T = DdeMessageType;

QByteArray be32(quint32 value)
{
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian(value, out.data());
    return out;
}

QByteArray field(const QByteArray& bytes)
{
    return be32(quint32(bytes.size())) + bytes;
}

// A frame built by hand: type byte, id 7, the given body after the id.
QByteArray rawFrame(quint8 type, const QByteArray& body)
{
    // The 5 is the type byte and the four-byte id. With field("a") as the body, also 5 bytes, the
    // length word says 10. Building frames here lets the tests make ones that encode() might
    // refuse.
    return be32(quint32(5 + body.size())) + char(type) + be32(7) + body;
}
} // namespace

class TestDdeFrame : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data()
    {
        QTest::addColumn<DdeFrame>("frame");
        QTest::newRow("connect") << DdeFrame{
            T::Connect, 1, {"\x01", "CI-V Commander", "DDEServer"}};
        QTest::newRow("advise start") << DdeFrame{T::AdviseStart, 2, {"RadioMode", "\x01"}};
        QTest::newRow("advise stop") << DdeFrame{T::AdviseStop, 3, {"RadioMode"}};
        QTest::newRow("request") << DdeFrame{T::Request, 0xfffffffe, {"FreqDisplay"}};
        // The size is given to keep the NUL: 13 characters and the NUL make 14.
        QTest::newRow("execute") << DdeFrame{T::Execute, 5, {QByteArray("000seqindex10\0", 14)}};
        QTest::newRow("ack") << DdeFrame{T::Ack, 6, {}};
        QTest::newRow("nack") << DdeFrame{T::Nack, 7, {}};
        QTest::newRow("data with NUL and high bytes")
            << DdeFrame{T::Data, 8, {QByteArray("14.074\0\x80\xff", 9)}};
        // One empty field is not the same as no field, and a value may be empty where a name may
        // not.
        QTest::newRow("empty data") << DdeFrame{T::Data, 9, {""}};
        QTest::newRow("warm notice") << DdeFrame{T::AdviseData, 0, {"RadioSMeter"}};
        QTest::newRow("hot notice") << DdeFrame{T::AdviseData, 0, {"RadioSMeter", "0.5"}};
    }

    // Whole, and fed one byte at a time: the frame comes out unchanged, exactly once.
    void roundTrip()
    {
        QFETCH(DdeFrame, frame);
        const QByteArray bytes = frame.encode();
        DdeFrameDecoder whole;
        whole.feed(bytes);
        QCOMPARE(whole.next(), frame);
        QCOMPARE(whole.next(), std::nullopt);

        DdeFrameDecoder bytewise;
        // Stops one byte short: until the last byte arrives, next() must report nothing, and that
        // must not count as a failure.
        for (qsizetype i = 0; i < bytes.size() - 1; ++i) {
            bytewise.feed(bytes.mid(i, 1));
            QCOMPARE(bytewise.next(), std::nullopt);
        }
        bytewise.feed(bytes.right(1));
        QCOMPARE(bytewise.next(), frame);
        QVERIFY(!bytewise.failed());
        QCOMPARE(bytewise.pending(), 0);
    }

    void malformed_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const quint8 request = quint8(T::Request);
        // Type and id need 5 bytes, so a length of 4 cannot hold them.
        QTest::newRow("shorter than the header") << be32(4) + QByteArray(4, 'x');
        QTest::newRow("zero length") << be32(0);
        // 65533 and the four length bytes make 65537, one above 65536. No such body follows, so
        // the length alone must be enough to refuse it.
        QTest::newRow("over the limit") << be32(64 * 1024 - 3);
        QTest::newRow("huge length") << be32(0xffffffff);
        QTest::newRow("unknown type") << rawFrame(0x7f, {});
        QTest::newRow("missing field") << rawFrame(request, {});
        QTest::newRow("extra field") << rawFrame(request, field("a") + field("b"));
        QTest::newRow("field runs past the end") << rawFrame(request, be32(100) + "abc");
        // The second field has only two of its four length bytes.
        QTest::newRow("truncated field length")
            << rawFrame(request, field("a") + QByteArray(2, '\0'));
        QTest::newRow("empty name") << rawFrame(request, field(""));
        QTest::newRow("name with NUL") << rawFrame(request, field(QByteArray("a\0b", 3)));
        QTest::newRow("name of 256 bytes") << rawFrame(request, field(QByteArray(256, 'n')));
        QTest::newRow("flags of two bytes")
            << rawFrame(quint8(T::AdviseStart), field("a") + field("\x01\x01"));
        QTest::newRow("fields on an ack") << rawFrame(quint8(T::Ack), field("x"));
    }

    // The decoder fails for good: no frame, not even a valid one that follows.
    void malformed()
    {
        QFETCH(QByteArray, bytes);
        DdeFrameDecoder decoder;
        // The valid frame in the same chunk would tempt a decoder that skips bad input and looks
        // for the next start.
        decoder.feed(bytes + DdeFrame{T::Ack, 1, {}}.encode());
        QCOMPARE(decoder.next(), std::nullopt);
        QVERIFY(decoder.failed());
        QVERIFY(!decoder.error().isEmpty());
        decoder.feed(DdeFrame{T::Ack, 2, {}}.encode());
        QCOMPARE(decoder.next(), std::nullopt);
        // Bytes fed after the failure are not kept, so a broken peer cannot make the buffer grow.
        QCOMPARE(decoder.pending(), 0);
    }

    void sizeLimit()
    {
        // The 4 is the length word of the single field. A value of this size fills the frame
        // exactly; one byte more makes encode() return nothing instead of an oversized frame.
        const qsizetype largest = DdeFrame::kMaxFrame - DdeFrame::kHeader - 4;
        const DdeFrame fits{T::Data, 1, {QByteArray(largest, 'v')}};
        QCOMPARE(fits.encode().size(), DdeFrame::kMaxFrame);
        DdeFrameDecoder decoder;
        decoder.feed(fits.encode());
        QCOMPARE(decoder.next(), fits);
        QVERIFY(DdeFrame({T::Data, 1, {QByteArray(largest + 1, 'v')}}).encode().isEmpty());
    }

    // Several frames in one chunk all come out in order; a partial one waits for its rest.
    void frameSequence()
    {
        const DdeFrame a{T::Ack, 1, {}};
        const DdeFrame b{T::AdviseData, 0, {"FreqDisplay"}};
        const QByteArray c = DdeFrame{T::Data, 3, {"7.1"}}.encode();
        DdeFrameDecoder decoder;
        // Six bytes of the third frame are its length word, the type and the first byte of the id,
        // so the cut falls inside the header.
        decoder.feed(a.encode() + b.encode() + c.left(6));
        QCOMPARE(decoder.next(), a);
        QCOMPARE(decoder.next(), b);
        QCOMPARE(decoder.next(), std::nullopt);
        QCOMPARE(decoder.pending(), 6);
        decoder.feed(c.mid(6));
        QCOMPARE(decoder.next()->fields, QList<QByteArray>{"7.1"});
    }
};

QTEST_GUILESS_MAIN(TestDdeFrame)
#include "test_ddeframe.moc"
