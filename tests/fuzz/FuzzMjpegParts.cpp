// The MJPEG part reader on whatever a camera sends, in pieces of the sizes the input's
// first byte picks. Every part stays within the largest accepted, and the reader never
// holds much more than one.

#include "platform/camera/MjpegParts.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    constexpr size_t kMaxPart = 4096;
    const size_t piece = 1 + data[0] % 97;
    TMjpegPartReader reader(kMaxPart);
    for (size_t at = 1; at < size; at += piece) {
        const size_t n = std::min(piece, size - at);
        reader.Feed(data + at, n, [](const uint8_t*, size_t length) {
            if (length > kMaxPart)
                std::abort();
        });
        if (reader.Buffered() > kMaxPart + TMjpegPartReader::kMaxLine + piece)
            std::abort();
    }
    return 0;
}
