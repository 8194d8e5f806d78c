#include "platform/camera/JpegDecoder.h"

// clang-format off: jpeglib.h needs the size types first.
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <csetjmp>
#include <new>

bool FrameSizeAllowed(int64_t width, int64_t height)
{
    return width > 0 && height > 0 && width <= kMaxFrameSide && height <= kMaxFrameSide
        && width * height <= kMaxFramePixels;
}

// The decompressor is made once and kept: a fatal error comes back to the setjmp of the
// call that hit it, in functions that hold only plain data.
struct TJpegDecoder::TState {
    jpeg_error_mgr Errors {}; // first, so the error handler finds the jump buffer
    std::jmp_buf Jump {};
    jpeg_decompress_struct Info {};
    bool Created = false;
};

namespace
{

[[noreturn]] void FailJump(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<TJpegDecoder::TState*>(info->err)->Jump, 1);
}

void Silent(j_common_ptr)
{
}

bool Create(TJpegDecoder::TState* s)
{
    s->Info.err = jpeg_std_error(&s->Errors);
    s->Errors.error_exit = FailJump;
    s->Errors.output_message = Silent; // warnings (odd padding, a stray marker) are not reported
    if (setjmp(s->Jump) != 0)
        return false;
    jpeg_create_decompress(&s->Info);
    s->Created = true;
    return true;
}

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

// The rows are told in steps of this many, each while it is fresh in the cache.
constexpr JDIMENSION kRowStep = 16;

TJpegDecoder::Result Run(TJpegDecoder::TState* s, const uint8_t* data, size_t size, TRVMBitmap* frame,
    const TJpegDecoder::TRowsDone* rowsDone)
{
    j_decompress_ptr info = &s->Info;
    if (setjmp(s->Jump) != 0) {
        jpeg_abort_decompress(info);
        return TJpegDecoder::Result::Corrupt;
    }
    jpeg_abort_decompress(info); // from an earlier picture cut short by an exception
    jpeg_mem_src(info, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK) {
        jpeg_abort_decompress(info);
        return TJpegDecoder::Result::Corrupt;
    }
    if (!FrameSizeAllowed(info->image_width, info->image_height)) {
        jpeg_abort_decompress(info);
        return TJpegDecoder::Result::BadSize;
    }
    // Chroma is taken as stored rather than interpolated, the way a player's converter
    // takes it, so the colour conversion runs merged with the upsampling; and the faster
    // inverse DCT, whose rounding differs by a level or so at camera qualities.
    info->out_color_space = JCS_EXT_BGRA;
    info->do_fancy_upsampling = FALSE;
    info->dct_method = JDCT_IFAST;
    const auto width = static_cast<int32_t>(info->image_width);
    const auto height = static_cast<int32_t>(info->image_height);
    frame->Resize(width, height);
    jpeg_start_decompress(info);
    const size_t stride = static_cast<size_t>(width) * 4;
    JSAMPROW rows[kRowStep];
    while (info->output_scanline < info->output_height) {
        const JDIMENSION first = info->output_scanline;
        const JDIMENSION count = std::min(kRowStep, info->output_height - first);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = frame->Data() + stride * (first + i);
        for (JDIMENSION done = 0; done < count;) {
            const JDIMENSION read = jpeg_read_scanlines(info, rows + done, count - done);
            if (read == 0) { // a source with nothing more to give; the memory source never is one
                jpeg_abort_decompress(info);
                return TJpegDecoder::Result::Corrupt;
            }
            done += read;
        }
        if (rowsDone && *rowsDone)
            (*rowsDone)(*frame, static_cast<int32_t>(info->output_scanline));
    }
    // Whatever follows the last row is not needed.
    jpeg_abort_decompress(info);
    return TJpegDecoder::Result::Ok;
}

} // namespace

TJpegDecoder::TJpegDecoder()
    : FState(std::make_unique<TState>())
{
    if (!Create(FState.get()))
        throw std::bad_alloc();
}

TJpegDecoder::~TJpegDecoder()
{
    if (FState->Created)
        jpeg_destroy_decompress(&FState->Info);
}

TJpegDecoder::Result TJpegDecoder::Decode(
    const uint8_t* data, size_t size, TRVMBitmap& frame, const TRowsDone& rowsDone)
{
    if (rowsDone)
        rowsDone(frame, 0);
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return Result::NotJpeg;
    if (!EndsWithEoi(data, size))
        return Result::Truncated;
    return Run(FState.get(), data, size, &frame, &rowsDone);
}
