/*
 * Converts a decoded picture into a BGRA bitmap and reports the finished rows as it goes. With the
 * Fastest road, Convert first tries the vector 4:2:0 converter. Next it tries swscale's slice
 * interface writing straight into the bitmap's memory, and last a single whole-picture sws_scale
 * call. The swscale context and the target AVFrame are kept as members from one call to the next.
 */
#include "platform/camera/FrameConvert.h"

#include "platform/camera/FrameConvertYuv.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
}

#include <algorithm>

namespace
{

// Rows per band: about as many as the JPEG decoder tells at a time.
constexpr int kBandRows = 16;
static_assert(kBandRows % 2 == 0, "the 4:2:0 converter's bands start on a chroma row");

// The frame's memory belongs to the frame: swscale's reference to it frees nothing.
void KeepMemory(void*, uint8_t*)
{
}

// Ends swscale's hold on both pictures, whatever way the conversion leaves.
class TFrameHold
{
public:
    TFrameHold(SwsContext* sws, AVFrame* target)
        : FSws(sws)
        , FTarget(target)
    {
    }
    ~TFrameHold()
    {
        // sws_frame_end closes the frame that Banded started. The unref drops the buffer wrapping
        // the bitmap, so the next call can attach a fresh one.
        sws_frame_end(FSws);
        av_frame_unref(FTarget);
    }
    TFrameHold(const TFrameHold&) = delete;
    TFrameHold& operator=(const TFrameHold&) = delete;

private:
    SwsContext* FSws;
    AVFrame* FTarget;
};

} // namespace

bool TFrameConverter::Convert(const AVFrame& decoded, TRVMBitmap& frame, const TRowsDone& rowsDone)
{
    if (FRoad == TConvertRoad::Fastest && OwnRoad(decoded, frame, rowsDone))
        return true;
    const int width = decoded.width;
    const int height = decoded.height;
    // sws_getCachedContext hands back the same context when the sizes and formats match, and
    // otherwise frees it and makes a new one. That is why the member is released into the call and
    // then takes its result.
    FSws.reset(sws_getCachedContext(FSws.release(), width, height, static_cast<AVPixelFormat>(decoded.format), width,
        height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!FSws)
        return false;
    frame.Resize(width, height);
    if (rowsDone)
        rowsDone(frame, 0);
    if (Banded(decoded, frame, rowsDone))
        return true;
    // The whole picture in one call, over whatever the bands had written.
    if (rowsDone)
        rowsDone(frame, 0);
    uint8_t* planes[4] = { frame.Data(), nullptr, nullptr, nullptr };
    int strides[4] = { width * 4, 0, 0, 0 };
    if (sws_scale(FSws.get(), decoded.data, decoded.linesize, 0, height, planes, strides) <= 0)
        return false;
    if (rowsDone)
        rowsDone(frame, height);
    return true;
}

bool TFrameConverter::OwnRoad(const AVFrame& decoded, TRVMBitmap& frame, const TRowsDone& rowsDone)
{
    const auto format = static_cast<AVPixelFormat>(decoded.format);
    if (format != AV_PIX_FMT_YUV420P && format != AV_PIX_FMT_YUVJ420P)
        return false;
    const TYuvPlanes planes { decoded.data[0], decoded.data[1], decoded.data[2], decoded.linesize[0],
        decoded.linesize[1], decoded.linesize[2], decoded.width, decoded.height };
    // This road is refused when a plane is missing, the height is not positive, or the vector
    // kernel does not take this width (under 32 pixels, or no AVX2). Convert then goes on to
    // swscale.
    if (!planes.Y || !planes.U || !planes.V || planes.Height <= 0 || !YuvToBgraTakes(planes.Width))
        return false;
    const TYuvRange range = format == AV_PIX_FMT_YUVJ420P ? TYuvRange::Full : TYuvRange::Limited;
    frame.Resize(planes.Width, planes.Height);
    if (rowsDone)
        rowsDone(frame, 0);
    // Bands of 16 rows keep every band's top even, as YuvToBgraRows requires. A 50-row picture is
    // reported at 16, 32, 48 and 50.
    for (int32_t y = 0; y < planes.Height; y += kBandRows) {
        const int32_t bottom = std::min(y + kBandRows, planes.Height);
        YuvToBgraRows(planes, range, y, bottom, frame.Data());
        if (rowsDone)
            rowsDone(frame, bottom);
    }
    return true;
}

bool TFrameConverter::Banded(const AVFrame& decoded, TRVMBitmap& frame, const TRowsDone& rowsDone)
{
    if (!FTarget)
        FTarget.reset(av_frame_alloc());
    if (!FTarget)
        return false;
    AVFrame* target = FTarget.get();
    // Without a buffer of its own the target would get one from swscale, not the frame's memory.
    target->buf[0] = av_buffer_create(frame.Data(), frame.ByteCount(), KeepMemory, nullptr, 0);
    if (!target->buf[0])
        return false;
    target->data[0] = frame.Data();
    target->linesize[0] = frame.Width() * 4;
    target->width = frame.Width();
    target->height = frame.Height();
    target->format = AV_PIX_FMT_BGRA;
    SwsContext* sws = FSws.get();
    const TFrameHold hold(sws, target);
    if (sws_frame_start(sws, target, &decoded) < 0 || sws_send_slice(sws, 0, static_cast<unsigned>(frame.Height())) < 0)
        return false;
    const int align = std::max(1, static_cast<int>(sws_receive_slice_alignment(sws)));
    // The band is 16 rows rounded up to the slice alignment swscale asks for: an alignment of 8
    // keeps 16, and an alignment of 3 gives 18.
    const int band = (kBandRows + align - 1) / align * align;
    for (int y = 0; y < frame.Height(); y += band) {
        // The last band may be short: a 40-row frame with band 16 receives 16, 16 and then 8 rows.
        const int rows = std::min(band, frame.Height() - y);
        if (sws_receive_slice(sws, static_cast<unsigned>(y), static_cast<unsigned>(rows)) < 0)
            return false;
        if (rowsDone)
            rowsDone(frame, y + rows);
    }
    return true;
}
