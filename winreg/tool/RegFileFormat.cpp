/*
 * Converts a registry value to one logical line of a .reg file and back. valueLine chooses quoted
 * text, dword: or a hex list tagged with the type number, so that the bytes survive the trip.
 * parseData reverses this, reading quoted text itself and leaving the tagged forms to parseTagged.
 * No state is kept between calls, and malformed input comes back as an empty optional.
 */
#include "RegFileFormat.h"

#include "AnsiCodec.h"

#include <QList>
#include <QtEndian>

namespace
{
constexpr qsizetype kLineWidth = 80;

// A text value is written as "text" when that gives back exactly its bytes on import.
bool writableAsText(const RegValue& value)
{
    // parseData appends a single NUL, so the data must hold exactly one, at its end. Data with a
    // line break or without the terminator goes out as a hex list.
    const QByteArray& data = value.data;
    return value.type == RegType::Sz && data.endsWith('\0') &&
           data.indexOf('\0') == data.size() - 1 && !data.contains('\r') && !data.contains('\n');
}

QString hexList(QString line, const QByteArray& data)
{
    qsizetype width = line.size();
    for (qsizetype i = 0; i < data.size(); ++i) {
        QString byte = QString::fromLatin1(data.mid(i, 1).toHex());
        if (i + 1 < data.size())
            byte += u',';
        // The extra 1 leaves room for the trailing backslash. A continuation line starts at width
        // 2 and grows by 3 per byte, so after 25 bytes it is at 77, and 77 + 3 + 1 > 80 wraps.
        if (width + byte.size() + 1 > kLineWidth) {
            line += QStringLiteral("\\\n  ");
            width = 2;
        }
        line += byte;
        width += byte.size();
    }
    return line;
}

std::optional<QByteArray> parseHexList(QStringView list)
{
    QByteArray bytes;
    // Empty data is valid, but splitting an empty list would give one empty item, which the loop
    // rejects.
    if (list.trimmed().isEmpty())
        return bytes;
    for (const QStringView item : list.split(u',')) {
        bool ok = false;
        const QStringView digits = item.trimmed();
        const uint byte = digits.toUInt(&ok, 16);
        if (!ok || digits.isEmpty() || digits.size() > 2)
            return std::nullopt;
        bytes.append(char(byte));
    }
    return bytes;
}

std::optional<RegValue> parseTagged(const QString& name, QStringView data)
{
    bool ok = false;
    if (data.startsWith(u"dword:", Qt::CaseInsensitive)) {
        const QStringView digits = data.mid(6).trimmed();
        const uint number = digits.toUInt(&ok, 16);
        if (!ok || digits.isEmpty() || digits.size() > 8)
            return std::nullopt;
        QByteArray bytes(4, Qt::Uninitialized);
        qToLittleEndian(quint32(number), bytes.data());
        return RegValue{name, RegType::Dword, bytes};
    }
    if (!data.startsWith(u"hex", Qt::CaseInsensitive))
        return std::nullopt;
    RegType type = RegType::Binary;
    qsizetype colon = 3;
    if (data.mid(3).startsWith(u'(')) {
        // For "hex(7):" close is 5, the type is the one digit at index 4, and colon becomes 6.
        // Without a closing parenthesis close is -1, which the check below rejects.
        const qsizetype close = data.indexOf(u')');
        type = RegType(data.mid(4, close - 4).toUInt(&ok, 16));
        if (close < 0 || !ok || close - 4 > 8)
            return std::nullopt;
        colon = close + 1;
    }
    const std::optional<QByteArray> bytes =
        data.mid(colon).startsWith(u':') ? parseHexList(data.mid(colon + 1)) : std::nullopt;
    if (!bytes)
        return std::nullopt;
    return RegValue{name, type, *bytes};
}
} // namespace

const QString RegFileFormat::header = QStringLiteral("Windows Registry Editor Version 5.00");

QString RegFileFormat::quote(QStringView text)
{
    QString quoted = text.toString();
    // Backslashes go first, or those added before quotes would be doubled.
    quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return u'"' + quoted + u'"';
}

std::optional<std::pair<QString, qsizetype>> RegFileFormat::unquote(QStringView text)
{
    if (!text.startsWith(u'"'))
        return std::nullopt;
    QString plain;
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (text[i] == u'"')
            return std::pair{plain, i + 1};
        // The escaped character is taken as it stands, so an escaped quote does not end the
        // string: "a\"b" gives a"b and a count of 6, outer quotes included.
        if (text[i] == u'\\' && i + 1 < text.size())
            ++i;
        plain.append(text[i]);
    }
    return std::nullopt;
}

QString RegFileFormat::valueLine(const RegValue& value)
{
    const QString name = (value.name.isEmpty() ? QStringLiteral("@") : quote(value.name)) + u'=';
    if (writableAsText(value))
        return name + quote(AnsiCodec::decode(QByteArrayView(value.data).chopped(1)));
    // A Dword whose data is not 4 bytes long falls through to the hex list, which keeps its bytes.
    if (value.type == RegType::Dword && value.data.size() == 4) {
        const quint32 number = qFromLittleEndian<quint32>(value.data.constData());
        return name + QStringLiteral("dword:%1").arg(number, 8, 16, QChar(u'0'));
    }
    const QString tag = value.type == RegType::Binary
                            ? QStringLiteral("hex:")
                            : QStringLiteral("hex(%1):").arg(quint32(value.type), 0, 16);
    return hexList(name + tag, value.data);
}

std::optional<RegValue> RegFileFormat::parseData(const QString& name, QStringView data)
{
    data = data.trimmed();
    if (!data.startsWith(u'"'))
        return parseTagged(name, data);
    const auto text = unquote(data);
    if (!text || text->second != data.size())
        return std::nullopt;
    return RegValue{name, RegType::Sz, AnsiCodec::encode(text->first) + '\0'};
}
