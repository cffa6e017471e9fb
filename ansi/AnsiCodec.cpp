/*
 * Converts text one UTF-16 unit or one byte at a time, so the result always has as many elements
 * as the input. Both directions share the one table: decoding indexes it by byte, encoding
 * searches it for the character.
 */
#include "AnsiCodec.h"

#include <array>

namespace
{
// Windows-1252 differs from Latin-1 only in 0x80..0x9F.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char16_t toUnicode(unsigned char byte)
{
    return (byte >= 0x80 && byte < 0xA0) ? kHigh[byte - 0x80] : char16_t(byte);
}

char toAnsi(char16_t ch)
{
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF))
        return char(ch);
    // The index found gives the byte: U+2122 sits at index 25 and becomes 0x80 + 25 = 0x99.
    for (std::size_t i = 0; i < kHigh.size(); ++i) {
        if (kHigh[i] == ch)
            return char(0x80 + i);
    }
    return '?';
}
} // namespace

QString AnsiCodec::decode(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        text[i] = QChar(toUnicode(static_cast<unsigned char>(bytes[i])));
    return text;
}

QByteArray AnsiCodec::encode(QStringView text)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    // A character stored as a surrogate pair gives two question marks.
    for (qsizetype i = 0; i < text.size(); ++i)
        bytes[i] = toAnsi(text[i].unicode());
    return bytes;
}
