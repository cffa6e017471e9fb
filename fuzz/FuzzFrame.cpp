// libFuzzer target: arbitrary bytes into the frame decoder, in slices whose sizes the input
// chooses. Every frame that comes out must survive an encode and decode unchanged.
#include "DdeFrameDecoder.h"

#include <cstdint>
#include <cstdlib>

namespace
{
void checkRoundTrip(const DdeFrame& frame)
{
    DdeFrameDecoder again;
    again.feed(frame.encode());
    const std::optional<DdeFrame> copy = again.next();
    if (!copy || !(*copy == frame) || again.pending() != 0)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte sets the slice size, so frames get split at every possible point.
    const size_t slice = size_t(data[0]) + 1;
    ++data;
    --size;
    DdeFrameDecoder decoder;
    for (size_t offset = 0; offset < size; offset += slice) {
        const size_t length = std::min(slice, size - offset);
        decoder.feed(
            QByteArrayView(reinterpret_cast<const char*>(data + offset), qsizetype(length)));
        while (const std::optional<DdeFrame> frame = decoder.next())
            checkRoundTrip(*frame);
        if (decoder.failed())
            break;
    }
    return 0;
}
