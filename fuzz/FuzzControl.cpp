// libFuzzer target: arbitrary bytes as a request line of the rig server's control socket. A
// request that is read must read back the same from its own encoding.
#include "ControlRequest.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray line(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    const QStringList words = ControlRequest::parse(line, &error);
    if (words.isEmpty() == error.isEmpty())
        std::abort();
    if (!words.isEmpty() && ControlRequest::parse(ControlRequest::encode(words), &error) != words)
        std::abort();
    return 0;
}
