// libFuzzer target: arbitrary bytes as a .reg file, decoded and read as vandrel-reg's import
// does.
#include "RegFileReader.h"

#include <QStringDecoder>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QStringDecoder decoder(
        QStringConverter::encodingForData(bytes).value_or(QStringConverter::Utf8));
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return 0;
    RegFileReader reader;
    reader.parse(text);
    return 0;
}
