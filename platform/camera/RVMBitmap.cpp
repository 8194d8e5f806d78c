/*
 * Stores a frame's BGRA bytes in one vector whose size byteSize derives; negative sizes are
 * rejected with std::invalid_argument before anything changes.
 */
#include "platform/camera/RVMBitmap.h"

#include <cstring>
#include <stdexcept>

namespace
{

size_t byteSize(int32_t width, int32_t height)
{
    if (width < 0 || height < 0)
        throw std::invalid_argument("negative frame size");
    // Four bytes per pixel: 640 x 480 gives 1,228,800 bytes.
    return static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
}

} // namespace

TRVMBitmap::TRVMBitmap(int32_t width, int32_t height)
{
    SetSize(width, height);
}

void TRVMBitmap::Assign(const TRVMBitmap& other)
{
    if (&other == this)
        return;
    FData.assign(other.FData.begin(), other.FData.end());
    FWidth = other.FWidth;
    FHeight = other.FHeight;
}

void TRVMBitmap::AssignBGRA(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride)
{
    Resize(width, height);
    const size_t row = static_cast<size_t>(width) * 4;
    // Packed source rows are copied in one block; otherwise each row of 4 x width bytes is taken
    // from its stride offset.
    if (static_cast<size_t>(stride) == row) {
        if (!FData.empty())
            std::memcpy(FData.data(), pixels, FData.size());
        return;
    }
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(FData.data() + row * static_cast<size_t>(y), pixels + static_cast<ptrdiff_t>(stride) * y, row);
}

void TRVMBitmap::SetSize(int32_t width, int32_t height)
{
    const size_t n = byteSize(width, height);
    FData.assign(n, 0);
    FWidth = width;
    FHeight = height;
}

void TRVMBitmap::Resize(int32_t width, int32_t height)
{
    // resize keeps the bytes already there and zero-fills only the growth.
    FData.resize(byteSize(width, height));
    FWidth = width;
    FHeight = height;
}
