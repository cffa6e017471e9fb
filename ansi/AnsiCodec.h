#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// 8-bit ANSI text (Windows-1252, the Western code page) to and from Unicode. DDE values and
// registry strings travel as ANSI bytes; the screen shows Unicode.
class AnsiCodec
{
public:
    // Every byte maps to one character; the five bytes Windows-1252 leaves undefined map to the
    // control characters of the same code, as Windows does.
    static QString decode(QByteArrayView bytes);
    // Characters with no Windows-1252 byte become '?'.
    static QByteArray encode(QStringView text);
};
