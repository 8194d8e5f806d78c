#pragma once
// JPEG pictures decoded with libjpeg-turbo straight into BGRA frames.

#include "platform/camera/RVMBitmap.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

// The largest picture a camera source may deliver; anything beyond is refused.
constexpr int32_t kMaxFrameSide = 16384;
constexpr int64_t kMaxFramePixels = 40'000'000;

bool FrameSizeAllowed(int64_t width, int64_t height);

class TJpegDecoder
{
public:
    enum class Result { Ok, NotJpeg, Truncated, BadSize, Corrupt };
    // Told how many rows from the top are final, as the decoding goes down the picture;
    // 0 first, before anything is written.
    using TRowsDone = std::function<void(const TRVMBitmap& frame, int32_t rows)>;

    TJpegDecoder();
    ~TJpegDecoder();
    TJpegDecoder(const TJpegDecoder&) = delete;
    TJpegDecoder& operator=(const TJpegDecoder&) = delete;

    // Decodes one whole JPEG into frame (resized to the picture); on any other
    // result the frame's size and pixels are undefined.
    Result Decode(const uint8_t* data, size_t size, TRVMBitmap& frame, const TRowsDone& rowsDone = {});

    struct TState;

private:
    std::unique_ptr<TState> FState;
};
