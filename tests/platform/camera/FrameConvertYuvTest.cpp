// The 4:2:0 converter against the BT.601 equations: every Y, U, V, and pictures whose
// sizes and strides leave the vector unit's steps ragged.

#include "platform/camera/FrameConvertYuv.h"
#include "tests/platform/camera/YuvReference.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{

constexpr TYuvRange kRanges[] = { TYuvRange::Limited, TYuvRange::Full };

const char* NameOf(TYuvRange range)
{
    return range == TYuvRange::Full ? "full range" : "limited range";
}

// Planes each in a buffer of its own that ends with the last row's last sample, so a read
// past a row of the picture is a read past the buffer.
struct TTightPicture {
    std::vector<uint8_t> Y, U, V;
    TYuvPlanes Planes {};

    TTightPicture(int32_t width, int32_t height, int32_t pad)
    {
        const int32_t cw = (width + 1) / 2;
        const int32_t ch = (height + 1) / 2;
        const auto bytes = [pad](int32_t w, int32_t h) {
            return static_cast<size_t>(h - 1) * static_cast<size_t>(w + pad) + static_cast<size_t>(w);
        };
        Y.resize(bytes(width, height));
        U.resize(bytes(cw, ch));
        V.resize(U.size());
        Planes = { Y.data(), U.data(), V.data(), width + pad, cw + pad, cw + pad, width, height };
    }
    uint8_t& LumaAt(int32_t x, int32_t y) { return Y[static_cast<size_t>(y * Planes.YStride + x)]; }
    uint8_t& UAt(int32_t x, int32_t y) { return U[static_cast<size_t>(y / 2 * Planes.UStride + x / 2)]; }
    uint8_t& VAt(int32_t x, int32_t y) { return V[static_cast<size_t>(y / 2 * Planes.VStride + x / 2)]; }
};

TEST(YuvConvert, EveryLumaAndChromaIsWithinOneOfTheEquations)
{
    for (const TYuvRange range : kRanges) {
        SCOPED_TRACE(NameOf(range));
        const TYuvExact exact(range);
        int worst = 0;
        uint8_t bgra[4];
        for (int y = 0; y < 256; ++y)
            for (int u = 0; u < 256; ++u)
                for (int v = 0; v < 256; ++v) {
                    YuvToBgraPixel(
                        static_cast<uint8_t>(y), static_cast<uint8_t>(u), static_cast<uint8_t>(v), range, bgra);
                    const int off = exact.Worst(bgra, y, u, v);
                    worst = off > worst ? off : worst;
                }
        EXPECT_LE(worst, 1) << "the one-pixel arithmetic";

        // The vector unit on pictures that hold every triple: U by column and V by row of the
        // chroma, the four luma values of each 2 x 2 block from the picture's number.
        if (!YuvToBgraTakes(512))
            continue;
        worst = 0;
        TTightPicture picture(512, 512, 24);
        for (int32_t y = 0; y < 512; y += 2)
            for (int32_t x = 0; x < 512; x += 2) {
                picture.UAt(x, y) = static_cast<uint8_t>(x / 2);
                picture.VAt(x, y) = static_cast<uint8_t>(y / 2);
            }
        std::vector<uint8_t> out(512 * 512 * 4);
        for (int k = 0; k < 64; ++k) {
            const auto luma = [k](int32_t x, int32_t y) { return 4 * k + (x & 1) + 2 * (y & 1); };
            for (int32_t y = 0; y < 512; ++y)
                for (int32_t x = 0; x < 512; ++x)
                    picture.LumaAt(x, y) = static_cast<uint8_t>(luma(x, y));
            YuvToBgraRows(picture.Planes, range, 0, 512, out.data());
            const uint8_t* pixel = out.data();
            for (int32_t y = 0; y < 512; ++y)
                for (int32_t x = 0; x < 512; ++x, pixel += 4) {
                    const int off = exact.Worst(pixel, luma(x, y), x / 2, y / 2);
                    worst = off > worst ? off : worst;
                }
        }
        EXPECT_LE(worst, 1) << "the vector unit";
    }
}

TEST(YuvConvert, RaggedSizesAndPaddedRowsGiveTheOnePixelResultsInsideTheirBuffers)
{
    struct Case {
        int32_t Width, Height, Pad, Band;
    };
    std::mt19937 rng(17);
    for (const Case& c : { Case { 1, 1, 0, 16 }, Case { 31, 3, 5, 16 }, Case { 32, 1, 0, 16 }, Case { 33, 2, 0, 2 },
             Case { 47, 5, 3, 4 }, Case { 64, 7, 0, 16 }, Case { 65, 17, 31, 16 }, Case { 95, 9, 1, 2 },
             Case { 1281, 37, 64, 16 } }) {
        for (const TYuvRange range : kRanges) {
            SCOPED_TRACE(std::to_string(c.Width) + "x" + std::to_string(c.Height) + " stride +" + std::to_string(c.Pad)
                + ", bands of " + std::to_string(c.Band) + ", " + NameOf(range));
            TTightPicture picture(c.Width, c.Height, c.Pad);
            for (std::vector<uint8_t>* plane : { &picture.Y, &picture.U, &picture.V })
                for (uint8_t& b : *plane)
                    b = static_cast<uint8_t>(rng());
            const size_t bytes = static_cast<size_t>(c.Width) * static_cast<size_t>(c.Height) * 4;
            std::vector<uint8_t> out(bytes + 64, 0x5A);
            for (int32_t top = 0; top < c.Height; top += c.Band)
                YuvToBgraRows(picture.Planes, range, top, top + c.Band, out.data());
            for (size_t i = bytes; i < out.size(); ++i)
                ASSERT_EQ(out[i], 0x5A) << "written past the frame, byte " << i - bytes;
            for (int32_t y = 0; y < c.Height; ++y)
                for (int32_t x = 0; x < c.Width; ++x) {
                    uint8_t want[4];
                    YuvToBgraPixel(picture.LumaAt(x, y), picture.UAt(x, y), picture.VAt(x, y), range, want);
                    ASSERT_EQ(std::memcmp(out.data() + (y * c.Width + x) * 4, want, 4), 0) << "pixel " << x << "," << y;
                }
        }
    }
}

TEST(YuvConvert, APictureStoredBottomUpIsReadThroughItsNegativeStrides)
{
    TTightPicture picture(70, 6, 2);
    std::mt19937 rng(3);
    for (std::vector<uint8_t>* plane : { &picture.Y, &picture.U, &picture.V })
        for (uint8_t& b : *plane)
            b = static_cast<uint8_t>(rng());
    std::vector<uint8_t> upright(70 * 6 * 4);
    YuvToBgraRows(picture.Planes, TYuvRange::Limited, 0, 6, upright.data());
    TYuvPlanes flipped = picture.Planes;
    flipped.Y += 5 * flipped.YStride;
    flipped.U += 2 * flipped.UStride;
    flipped.V += 2 * flipped.VStride;
    flipped.YStride = -flipped.YStride;
    flipped.UStride = -flipped.UStride;
    flipped.VStride = -flipped.VStride;
    std::vector<uint8_t> out(upright.size());
    YuvToBgraRows(flipped, TYuvRange::Limited, 0, 6, out.data());
    for (int32_t y = 0; y < 6; ++y)
        EXPECT_EQ(std::memcmp(out.data() + y * 280, upright.data() + (5 - y) * 280, 280), 0) << "row " << y;
}

} // namespace
