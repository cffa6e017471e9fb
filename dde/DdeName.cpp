#include "DdeName.h"

#include "AnsiCodec.h"

QString DdeName::fold(const QString& name)
{
    QString folded = name;
    for (QChar& c : folded) {
        const QChar lower = c.toLower();
        // Keep letters whose lower case has no ANSI byte, so folding never loses a character.
        if (lower != c && AnsiCodec::encode(QStringView(&lower, 1)) != "?")
            c = lower;
    }
    return folded;
}

QByteArray DdeName::toWire(const QString& name)
{
    return AnsiCodec::encode(name);
}

QString DdeName::fromWire(const QByteArray& bytes)
{
    return AnsiCodec::decode(bytes);
}
