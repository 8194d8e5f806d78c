// The banded conversion against one whole-picture sws_scale call, on decoder-like pictures.

#include "platform/camera/FrameConvert.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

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

TEST(FrameConvert, BandsGiveTheWholeCallsPixelsAndAreToldOnceFinal)
{
    struct Case {
        AVPixelFormat Format;
        int Width, Height;
    };
    // One converter for all, as a stream whose size or format changes; sizes repeat so a
    // kept context meets a picture it was made for again.
    TFrameConverter converter;
    for (const Case& c : { Case { AV_PIX_FMT_YUV420P, 1280, 720 }, Case { AV_PIX_FMT_YUV420P, 1281, 721 },
             Case { AV_PIX_FMT_YUVJ420P, 640, 480 }, Case { AV_PIX_FMT_YUVJ420P, 33, 17 },
             Case { AV_PIX_FMT_YUV422P, 1920, 1080 }, Case { AV_PIX_FMT_YUV444P, 99, 7 },
             Case { AV_PIX_FMT_YUYV422, 642, 481 }, Case { AV_PIX_FMT_NV12, 320, 241 },
             Case { AV_PIX_FMT_YUV420P, 2, 1 }, Case { AV_PIX_FMT_YUV420P, 1281, 721 } }) {
        SCOPED_TRACE(std::string(av_get_pix_fmt_name(c.Format)) + " " + std::to_string(c.Width) + "x"
            + std::to_string(c.Height));
        const av::FramePtr picture = Picture(c.Format, c.Width, c.Height, static_cast<unsigned>(c.Width * c.Height));
        ASSERT_TRUE(picture);
        const std::vector<uint8_t> want = WholeCall(*picture);
        // A reused buffer of the same size: its old bytes stay until the conversion writes over them.
        TRVMBitmap frame(c.Width, c.Height);
        std::memset(frame.Data(), 0xA5, frame.ByteCount());
        const size_t stride = static_cast<size_t>(c.Width) * 4;
        std::vector<int32_t> told;
        ASSERT_TRUE(converter.Convert(*picture, frame, [&](const TRVMBitmap& rowsOf, int32_t rows) {
            ASSERT_EQ(&rowsOf, &frame);
            told.push_back(rows);
            ASSERT_EQ(std::memcmp(frame.Data(), want.data(), stride * static_cast<size_t>(rows)), 0)
                << "rows up to " << rows << " told before they were final";
        }));
        ASSERT_EQ(frame.Width(), c.Width);
        ASSERT_EQ(frame.Height(), c.Height);
        EXPECT_EQ(std::memcmp(frame.Data(), want.data(), want.size()), 0);
        ASSERT_GE(told.size(), 2u);
        EXPECT_EQ(told.front(), 0);
        EXPECT_EQ(told.back(), c.Height);
        for (size_t i = 1; i < told.size(); ++i) {
            EXPECT_GT(told[i], told[i - 1]);
            EXPECT_LE(told[i] - told[i - 1], 32) << "bands of about 16 rows";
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
