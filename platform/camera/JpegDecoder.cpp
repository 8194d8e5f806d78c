#include "platform/camera/JpegDecoder.h"

#include <turbojpeg.h>

#include <new>

bool FrameSizeAllowed(int64_t width, int64_t height)
{
    return width > 0 && height > 0 && width <= kMaxFrameSide && height <= kMaxFrameSide
        && width * height <= kMaxFramePixels;
}

TJpegDecoder::TJpegDecoder()
    : FHandle(tjInitDecompress())
{
    if (!FHandle)
        throw std::bad_alloc();
}

TJpegDecoder::~TJpegDecoder()
{
    tjDestroy(static_cast<tjhandle>(FHandle));
}

namespace
{

// A whole JPEG ends with the EOI marker, perhaps followed by a little padding.
bool EndsWithEoi(const uint8_t* data, size_t size)
{
    size_t end = size;
    for (int pad = 0; end >= 2 && pad < 16; ++pad, --end) {
        if (data[end - 2] == 0xFF && data[end - 1] == 0xD9)
            return true;
    }
    return false;
}

} // namespace

TJpegDecoder::Result TJpegDecoder::Decode(const uint8_t* data, size_t size, TRVMBitmap& frame)
{
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return Result::NotJpeg;
    if (!EndsWithEoi(data, size))
        return Result::Truncated;
    auto handle = static_cast<tjhandle>(FHandle);
    int width = 0;
    int height = 0;
    int subsamp = 0;
    int colorspace = 0;
    if (tjDecompressHeader3(handle, data, static_cast<unsigned long>(size), &width, &height, &subsamp, &colorspace)
        != 0)
        return Result::Corrupt;
    if (!FrameSizeAllowed(width, height))
        return Result::BadSize;
    frame.Resize(width, height);
    // Chroma is taken as stored rather than interpolated, the way a player's converter
    // takes it, so the colour conversion runs merged with the upsampling; and the faster
    // inverse DCT, whose rounding differs by a level or so at camera qualities.
    if (tjDecompress2(handle, data, static_cast<unsigned long>(size), frame.Data(), width, width * 4, height, TJPF_BGRA,
            TJFLAG_NOREALLOC | TJFLAG_FASTUPSAMPLE | TJFLAG_FASTDCT)
        != 0) {
        if (tjGetErrorCode(handle) == TJERR_FATAL)
            return Result::Corrupt;
        // Warnings (odd padding, a stray marker) still leave a whole picture.
    }
    return Result::Ok;
}
