// The banded conversion on decoder-like pictures: against one whole-picture sws_scale call
// where swscale converts, against the BT.601 equations where our own converter does.

#include "platform/camera/FrameConvert.h"
#include "tests/platform/camera/YuvReference.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{

av::FramePtr Picture(AVPixelFormat format, int width, int height, unsigned seed)
{
    av::FramePtr picture(av_frame_alloc());
    picture->format = format;
    picture->width = width;
    picture->height = height;
    picture->color_range = format == AV_PIX_FMT_YUVJ420P ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    if (av_frame_get_buffer(picture.get(), 0) < 0)
        return nullptr;
    std::mt19937 rng(seed);
    for (int p = 0; p < 4 && picture->buf[p]; ++p)
        for (size_t i = 0; i < picture->buf[p]->size; ++i)
            picture->buf[p]->data[i] = static_cast<uint8_t>(rng());
    return picture;
}

std::vector<uint8_t> WholeCall(const AVFrame& picture)
{
    av::SwsPtr sws(sws_getContext(picture.width, picture.height, static_cast<AVPixelFormat>(picture.format),
        picture.width, picture.height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
    std::vector<uint8_t> pixels(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) * 4, 0x5A);
    uint8_t* planes[4] = { pixels.data(), nullptr, nullptr, nullptr };
    int strides[4] = { picture.width * 4, 0, 0, 0 };
    EXPECT_EQ(sws_scale(sws.get(), picture.data, picture.linesize, 0, picture.height, planes, strides), picture.height);
    return pixels;
}

// Whether our own converter takes the picture on this processor.
bool OwnRoad(AVPixelFormat format, int width, TConvertRoad road)
{
    return road == TConvertRoad::Fastest && (format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P)
        && YuvToBgraTakes(width);
}

// The largest difference of any channel from the equations, over the whole picture.
int WorstAgainstEquations(const AVFrame& picture, const TRVMBitmap& frame)
{
    const TYuvExact exact(picture.format == AV_PIX_FMT_YUVJ420P ? TYuvRange::Full : TYuvRange::Limited);
    int worst = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            worst = std::max(worst,
                exact.Worst(frame.Data() + (static_cast<size_t>(y) * static_cast<size_t>(picture.width) + x) * 4,
                    picture.data[0][y * picture.linesize[0] + x], picture.data[1][y / 2 * picture.linesize[1] + x / 2],
                    picture.data[2][y / 2 * picture.linesize[2] + x / 2]));
    return worst;
}

TEST(FrameConvert, BandsGiveTheRoadsPixelsAndAreToldOnceFinal)
{
    struct Case {
        AVPixelFormat Format;
        int Width, Height;
    };
    // One converter per road for all, as a stream whose size or format changes; sizes repeat
    // so a kept context meets a picture it was made for again.
    for (const TConvertRoad road : { TConvertRoad::Fastest, TConvertRoad::Swscale }) {
        TFrameConverter converter(road);
        for (const Case& c : { Case { AV_PIX_FMT_YUV420P, 1280, 720 }, Case { AV_PIX_FMT_YUV420P, 1281, 721 },
                 Case { AV_PIX_FMT_YUVJ420P, 640, 480 }, Case { AV_PIX_FMT_YUVJ420P, 33, 17 },
                 Case { AV_PIX_FMT_YUV422P, 1920, 1080 }, Case { AV_PIX_FMT_YUV444P, 99, 7 },
                 Case { AV_PIX_FMT_YUYV422, 642, 481 }, Case { AV_PIX_FMT_NV12, 320, 241 },
                 Case { AV_PIX_FMT_YUV420P, 2, 1 }, Case { AV_PIX_FMT_YUVJ420P, 31, 5 },
                 Case { AV_PIX_FMT_YUV420P, 1281, 721 } }) {
            const bool own = OwnRoad(c.Format, c.Width, road);
            SCOPED_TRACE(std::string(av_get_pix_fmt_name(c.Format)) + " " + std::to_string(c.Width) + "x"
                + std::to_string(c.Height) + (own ? " through our own converter" : " through swscale"));
            const av::FramePtr picture
                = Picture(c.Format, c.Width, c.Height, static_cast<unsigned>(c.Width * c.Height));
            ASSERT_TRUE(picture);
            const std::vector<uint8_t> whole = WholeCall(*picture);
            // A reused buffer of the same size: its old bytes stay until the conversion writes over them.
            TRVMBitmap frame(c.Width, c.Height);
            std::memset(frame.Data(), 0xA5, frame.ByteCount());
            const size_t stride = static_cast<size_t>(c.Width) * 4;
            // Each band as it was when told, to find rows written again after that.
            std::vector<uint8_t> told(whole.size());
            std::vector<int32_t> rowsTold;
            ASSERT_TRUE(converter.Convert(*picture, frame, [&](const TRVMBitmap& rowsOf, int32_t rows) {
                ASSERT_EQ(&rowsOf, &frame);
                const int32_t from = rowsTold.empty() ? 0 : rowsTold.back();
                rowsTold.push_back(rows);
                ASSERT_LE(rows, c.Height);
                if (rows > from)
                    std::memcpy(told.data() + stride * static_cast<size_t>(from),
                        frame.Data() + stride * static_cast<size_t>(from), stride * static_cast<size_t>(rows - from));
            }));
            ASSERT_EQ(frame.Width(), c.Width);
            ASSERT_EQ(frame.Height(), c.Height);
            ASSERT_GE(rowsTold.size(), 2u);
            EXPECT_EQ(rowsTold.front(), 0);
            EXPECT_EQ(rowsTold.back(), c.Height);
            for (size_t i = 1; i < rowsTold.size(); ++i) {
                EXPECT_GT(rowsTold[i], rowsTold[i - 1]);
                EXPECT_LE(rowsTold[i] - rowsTold[i - 1], 32) << "bands of about 16 rows";
            }
            EXPECT_EQ(std::memcmp(frame.Data(), told.data(), told.size()), 0) << "rows changed after they were told";
            if (!own) {
                EXPECT_EQ(std::memcmp(frame.Data(), whole.data(), whole.size()), 0);
                continue;
            }
            EXPECT_LE(WorstAgainstEquations(*picture, frame), 1);
            // Only even sizes take swscale's nearest-chroma converter; odd ones its filters.
            if (c.Width % 2 != 0 || c.Height % 2 != 0)
                continue;
            int fromSwscale = 0;
            for (size_t i = 0; i < whole.size(); ++i)
                fromSwscale = std::max(fromSwscale, std::abs(frame.Data()[i] - whole[i]));
            EXPECT_LE(fromSwscale, 3) << "far from what swscale gives";
        }
    }
}

TEST(FrameConvert, APictureSwscaleCannotReadIsRefusedAndNoRowsAreTold)
{
    // A hardware surface: its data are no pixels swscale can read.
    av::FramePtr picture = Picture(AV_PIX_FMT_YUV420P, 64, 48, 1);
    ASSERT_TRUE(picture);
    picture->format = AV_PIX_FMT_VAAPI;
    TFrameConverter converter;
    TRVMBitmap frame;
    int told = 0;
    EXPECT_FALSE(converter.Convert(*picture, frame, [&](const TRVMBitmap&, int32_t) { ++told; }));
    EXPECT_EQ(told, 0);
}

} // namespace
