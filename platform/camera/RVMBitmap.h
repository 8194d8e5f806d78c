#pragma once
// A camera frame: Width x Height pixels of four bytes (blue, green, red, alpha),
// row 0 at the top, rows packed (stride 4 x Width).

#include <cstddef>
#include <cstdint>
#include <vector>

class TRVMBitmap
{
public:
    TRVMBitmap() = default;
    // Every byte 0.
    TRVMBitmap(int32_t width, int32_t height);

    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    uint8_t* Data() { return FData.data(); }
    const uint8_t* Data() const { return FData.data(); }
    size_t ByteCount() const { return FData.size(); }
    bool Empty() const { return FWidth == 0 || FHeight == 0; }

    // Takes the other's size and a copy of its pixels; keeps its buffer when it is big enough.
    void Assign(const TRVMBitmap& other);
    // Takes size and pixels from a raw BGRA buffer with the given stride.
    void AssignBGRA(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride);
    // New size, every byte 0.
    void SetSize(int32_t width, int32_t height);
    // New size without clearing (for writers that fill every byte).
    void Resize(int32_t width, int32_t height);

private:
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    std::vector<uint8_t> FData;
};
