/*
 * Converts registry value data between typed text and stored bytes, with the type choosing the
 * route. Strings go through AnsiCodec, with NUL terminators added by parse() and taken off by
 * display(); numbers are little-endian integers; other types are plain hex digits. Text that does
 * not fit a number or hex type gives nullopt, whereas display() always has an answer.
 */
#include "RegDataText.h"

#include "AnsiCodec.h"

#include <QtEndian>
#include <algorithm>
#include <array>
#include <cctype>
#include <limits>

namespace
{
struct TypeName {
    RegType type;
    const char* name;
};
constexpr std::array<TypeName, 7> kTypeNames = {{
    {RegType::None, "REG_NONE"},
    {RegType::Sz, "REG_SZ"},
    {RegType::ExpandSz, "REG_EXPAND_SZ"},
    {RegType::Binary, "REG_BINARY"},
    {RegType::Dword, "REG_DWORD"},
    {RegType::MultiSz, "REG_MULTI_SZ"},
    {RegType::Qword, "REG_QWORD"},
}};

// Empty text counts as zero. For a quint32, "0x1F" becomes the bytes 1F 00 00 00.
template <typename Number> std::optional<QByteArray> littleEndian(QStringView text)
{
    if (text.isEmpty())
        return QByteArray(sizeof(Number), '\0');
    bool ok = false;
    const bool hex = text.startsWith(u"0x", Qt::CaseInsensitive);
    const qulonglong number = hex ? text.mid(2).toULongLong(&ok, 16) : text.toULongLong(&ok, 10);
    // The range is checked before the narrowing cast, which would turn 4294967296 into 0 for a
    // quint32. A leading plus sign would pass the conversion, hence the separate test.
    if (!ok || number > std::numeric_limits<Number>::max() || text.contains(u'+'))
        return std::nullopt;
    QByteArray bytes(sizeof(Number), Qt::Uninitialized);
    qToLittleEndian(Number(number), bytes.data());
    return bytes;
}

std::optional<QByteArray> hexBytes(QStringView text)
{
    // Characters outside Latin-1 turn into question marks, which the digit check then refuses.
    const QByteArray latin = text.toLatin1();
    const bool digitsOnly = std::all_of(latin.begin(), latin.end(), [](char c) {
        return std::isxdigit(static_cast<unsigned char>(c));
    });
    if (!digitsOnly || latin.size() % 2 != 0 || text.size() != latin.size())
        return std::nullopt;
    // fromHex skips characters that are not hex digits, so bad input has to be refused before
    // this.
    return QByteArray::fromHex(latin);
}

QString displayText(QByteArray data, qsizetype terminator)
{
    // Removes one terminator at most; NULs that remain, such as those between the strings of a
    // list, are shown as \0.
    if (data.endsWith(QByteArray(terminator, '\0')))
        data.chop(terminator);
    return AnsiCodec::decode(data).replace(QChar(u'\0'), QStringLiteral("\\0"));
}

QString hexNumber(const QByteArray& data)
{
    // The caller must pass exactly 4 or 8 bytes, since any size but 4 is read as 8.
    const quint64 number = data.size() == 4 ? qFromLittleEndian<quint32>(data.constData())
                                            : qFromLittleEndian<quint64>(data.constData());
    return QStringLiteral("0x") + QString::number(number, 16);
}
} // namespace

QString RegDataText::typeName(RegType type)
{
    for (const TypeName& known : kTypeNames) {
        if (known.type == type)
            return QString::fromLatin1(known.name);
    }
    // An unlisted type 255 gives "REG_0xff", a form that typeFromName() does not accept.
    return QStringLiteral("REG_0x") + QString::number(quint32(type), 16);
}

std::optional<RegType> RegDataText::typeFromName(QStringView name)
{
    for (const TypeName& known : kTypeNames) {
        if (name.compare(QLatin1StringView(known.name), Qt::CaseInsensitive) == 0)
            return known.type;
    }
    return std::nullopt;
}

QByteArray RegDataText::unescape(QStringView text)
{
    QString plain;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool escape = text[i] == u'\\' && i + 1 < text.size() &&
                            (text[i + 1] == u'0' || text[i + 1] == u'\\');
        if (escape)
            ++i;
        plain.append(escape && text[i] == u'0' ? QChar(u'\0') : text[i]);
    }
    return AnsiCodec::encode(plain);
}

std::optional<QByteArray> RegDataText::parse(RegType type, QStringView text)
{
    switch (type) {
    case RegType::Sz:
    case RegType::ExpandSz:
        return unescape(text) + '\0';
    // The text a\0b becomes a, NUL, b, NUL, NUL.
    case RegType::MultiSz:
        // Each string ends in a NUL and the list in one more; an empty list is a single NUL.
        return text.isEmpty() ? QByteArray(1, '\0') : unescape(text) + QByteArray(2, '\0');
    case RegType::Dword:
        return littleEndian<quint32>(text);
    case RegType::Qword:
        return littleEndian<quint64>(text);
    default:
        return hexBytes(text);
    }
}

QString RegDataText::display(RegType type, const QByteArray& data)
{
    switch (type) {
    case RegType::Sz:
    case RegType::ExpandSz:
        return displayText(data, 1);
    case RegType::MultiSz:
        // An empty list is stored as a single NUL, so only one byte can be taken off there.
        return displayText(data, data.size() == 1 ? 1 : 2);
    case RegType::Dword:
    case RegType::Qword:
        // A number of the wrong size, such as a Dword with 3 bytes, falls through to the hex
        // digits below.
        if (data.size() == (type == RegType::Dword ? 4 : 8))
            return hexNumber(data);
        break;
    default:
        break;
    }
    return QString::fromLatin1(data.toHex().toUpper());
}
