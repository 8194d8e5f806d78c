// Streams, files and webcams through libavformat (webcams through libavdevice too). MJPEG
// pictures are decoded by libjpeg-turbo straight into BGRA; other codecs and raw webcam
// pictures by libavcodec, then converted to BGRA by TFrameConverter.

#include "platform/av/AvResource.h"
#include "platform/camera/AvDevices.h"
#include "platform/camera/CameraStream.h"
#include "platform/camera/CameraUrl.h"
#include "platform/camera/FrameConvert.h"
#include "platform/camera/JpegDecoder.h"
#include "platform/camera/MjpegParts.h"
#include "platform/camera/V4l2Device.h"

#include <linux/videodev2.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>

namespace
{

using Clock = std::chrono::steady_clock;

// A part of an MJPEG stream longer than this is no picture the component takes.
constexpr size_t kMaxPartBytes = 32u << 20;

// Installs a log callback that drops every message, process-wide; call_once sets it a single time
// however many streams start.
void SilenceLibraries()
{
    // FFmpeg's messages may hold addresses with the camera's login: none are written.
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback([](void*, int, const char*, va_list) {}); });
}

// The interrupt callback: a stop, or a wait that ran past its deadline.
struct Interrupt {
    // Set by AvStream's constructor before any FFmpeg call can invoke Check.
    TStreamContext* Context = nullptr;
    // The maximum time point means no timeout until Arm is called.
    Clock::time_point Deadline = Clock::time_point::max();
    bool TimedOut = false;

    // Called before each blocking FFmpeg call; TimedOut is cleared so a timeout from an earlier
    // call is not reported again.
    void Arm(std::chrono::milliseconds time)
    {
        Deadline = Clock::now() + time;
        TimedOut = false;
    }
    // FFmpeg polls this during blocking work; a non-zero result cuts the work short. TimedOut
    // records that the deadline, not a stop, was the cause, so the callers can choose their
    // message.
    static int Check(void* self)
    {
        auto* i = static_cast<Interrupt*>(self);
        if (i->Context->Aborted())
            return 1;
        if (Clock::now() > i->Deadline) {
            i->TimedOut = true;
            return 1;
        }
        return 0;
    }
};

bool IsAuthError(int code)
{
    // HTTP 401 and 403 as well as the errno permission errors count as a refused login.
    return code == AVERROR_HTTP_UNAUTHORIZED || code == AVERROR_HTTP_FORBIDDEN || code == AVERROR(EACCES)
        || code == AVERROR(EPERM);
}

bool IsPictureFormat(const AVInputFormat* format)
{
    const char* name = format ? format->name : "";
    // "image2" or any "*_pipe" demuxer, such as "jpeg_pipe", means the address gave one picture; a
    // missing format gives an empty name and so false.
    return std::strcmp(name, "image2") == 0 || std::strstr(name, "_pipe") != nullptr;
}

class AvStream
{
public:
    // A file is shown by its path and a network source by its URL without the login; a configured
    // webcam device overrides both kind and name.
    explicit AvStream(TStreamContext& context)
        : FContext(context)
        , FConfig(context.Config())
    {
        FInterrupt.Context = &context;
        FKind = FConfig.IsFile ? TSourceKind::File : SourceKindOf(FConfig.Url);
        FShown = FKind == TSourceKind::File ? FilePathOf(FConfig.Url) : WithoutUserInfo(FConfig.Url);
        if (!FConfig.WebcamDevice.empty()) {
            FKind = TSourceKind::Webcam;
            FShown = FConfig.WebcamDevice;
        }
    }

    TSourceResult Run()
    {
        // An address that is neither HTTP, RTSP nor a file fails before anything is opened.
        if (FKind == TSourceKind::Unsupported)
            return Fail(rvssConnectFailed, "The address \"" + FShown + "\" is not an HTTP, RTSP or file address");
        if (!Open())
            return FResult;
        // A single picture is reported as such and not read here.
        if (FPicture) {
            FResult.StillPicture = true;
            return FResult;
        }
        return ReadLoop();
    }

private:
    TSourceResult Fail(int status, std::string error)
    {
        // After a stop, any failure is reported as a clean end with no error text; the result is
        // stored and also returned.
        FResult.Status = FContext.Aborted() ? rvssOK : status;
        FResult.Error = FContext.Aborted() ? std::string() : std::move(error);
        return FResult;
    }

    bool OpenWith(const std::string& address, const char* rtspTransport, int& code)
    {
        AVFormatContext* raw = avformat_alloc_context();
        if (!raw) {
            code = AVERROR(ENOMEM);
            return false;
        }
        // Installed before the open, so the connect wait can be cut short by a stop or by the
        // deadline.
        raw->interrupt_callback = { &Interrupt::Check, &FInterrupt };
        AVDictionary* options = nullptr;
        // FFmpeg takes these timeouts in microseconds: a 5000 ms read timeout becomes "5000000".
        const std::string us = std::to_string(FConfig.ReadTimeout.count() * 1000);
        if (FKind == TSourceKind::Http) {
            // The whitelist limits which protocols the open may use for HTTP sources.
            av_dict_set(&options, "protocol_whitelist", "http,https,tcp,tls,crypto", 0);
            av_dict_set(&options, "user_agent", FConfig.Agent.c_str(), 0);
            av_dict_set(&options, "rw_timeout", us.c_str(), 0);
            // Part boundaries need not match the one announced in the Content-Type header.
            av_dict_set(&options, "strict_mime_boundary", "0", 0);
        } else if (FKind == TSourceKind::Rtsp) {
            av_dict_set(&options, "protocol_whitelist", "rtsp,rtsps,rtp,srtp,udp,tcp,tls,crypto", 0);
            av_dict_set(&options, "user_agent", FConfig.Agent.c_str(), 0);
            av_dict_set(&options, "timeout", us.c_str(), 0);
            if (rtspTransport)
                av_dict_set(&options, "rtsp_transport", rtspTransport, 0);
            // Probing is capped at one second of stream (in microseconds) and 500000 bytes.
            av_dict_set(&options, "analyzeduration", "1000000", 0);
            av_dict_set(&options, "probesize", "500000", 0);
        } else if (FKind == TSourceKind::Webcam) {
            // In blocking mode the v4l2 input never looks at the interrupt callback.
            raw->flags |= AVFMT_FLAG_NONBLOCK;
            if (FPreferMjpeg)
                av_dict_set(&options, "input_format", "mjpeg", 0);
        } else {
            av_dict_set(&options, "protocol_whitelist", "file", 0);
        }
        // Owned, so the dictionary is freed on the webcam early return below.
        av::DictPtr owned(options);
        const AVInputFormat* input = nullptr;
        if (FKind == TSourceKind::Webcam) {
            input = RegisterCaptureDevices() ? av_find_input_format("video4linux2") : nullptr;
            if (!input) {
                // The open never ran, so the context is freed here.
                avformat_free_context(raw);
                code = AVERROR_DEMUXER_NOT_FOUND;
                return false;
            }
        }
        // One deadline covers the whole open, connection and headers included.
        FInterrupt.Arm(FConfig.ConnectTimeout);
        // avformat_open_input replaces the dictionary with the options it did not use, which are
        // freed next.
        AVDictionary* pass = owned.release();
        code = avformat_open_input(&raw, address.c_str(), input, &pass);
        av_dict_free(&pass);
        if (code < 0)
            return false; // avformat_open_input frees the context on failure
        FFormat.reset(raw);
        return true;
    }

    bool OpenWebcam()
    {
        try {
            // A camera that offers MJPEG gives its full picture rate in it.
            FPreferMjpeg = TV4l2Device(FShown).HasPixelFormat(V4L2_PIX_FMT_MJPEG);
        } catch (const std::exception&) {
            FPreferMjpeg = false; // the open below tells why
        }
        int code = 0;
        if (OpenWith(FShown, nullptr, code))
            return true;
        // The open's error code picks the message: busy, missing device, no permission, no capture
        // library, no answer, or FFmpeg's own text.
        if (code == AVERROR(EBUSY))
            Fail(rvssConnectFailed, "The webcam " + FShown + " is busy: another program is using it");
        else if (code == AVERROR(ENOENT) || code == AVERROR(ENODEV) || code == AVERROR(ENXIO))
            Fail(rvssNoDevice, "The webcam " + FShown + " is not connected");
        else if (code == AVERROR(EACCES) || code == AVERROR(EPERM))
            Fail(rvssConnectFailed, "No permission to use the webcam " + FShown);
        else if (code == AVERROR_DEMUXER_NOT_FOUND)
            Fail(rvssConnectFailed, "Webcams cannot be opened: FFmpeg's capture devices (libavdevice) are missing");
        else if (FInterrupt.TimedOut)
            Fail(rvssConnectFailed, "The webcam " + FShown + " did not answer");
        else
            Fail(rvssConnectFailed, "Could not open the webcam " + FShown + ": " + av::ErrorText(code));
        return false;
    }

    bool Open()
    {
        if (FKind == TSourceKind::Webcam) {
            if (!OpenWebcam())
                return false;
            // A webcam's input describes its stream fully, so no probing is done.
            return OpenVideo(false);
        }
        std::string address;
        // The "file:" prefix keeps a path containing a colon from being read as a protocol name,
        // and matches the "file" whitelist.
        if (FKind == TSourceKind::File)
            address = "file:" + FilePathOf(FConfig.Url);
        else
            address = WithUserInfo(FConfig.Url, FConfig.UserName, FConfig.UserPassword);
        int code = 0;
        // RTSP first asks for TCP transport.
        bool opened = OpenWith(address, FKind == TSourceKind::Rtsp ? "tcp" : nullptr, code);
        // The retry lets FFmpeg pick the transport; it is skipped after a stop and after a refused
        // login, which would only be refused again.
        if (!opened && FKind == TSourceKind::Rtsp && !FContext.Aborted() && !IsAuthError(code))
            opened = OpenWith(address, nullptr, code); // the camera may offer UDP only
        if (!opened) {
            if (IsAuthError(code))
                Fail(rvssAuthFailed, "The camera at " + FShown + " refused the login");
            else if (FInterrupt.TimedOut)
                Fail(rvssConnectFailed, "No answer from " + FShown);
            else
                Fail(rvssConnectFailed, "Could not open " + FShown + ": " + av::ErrorText(code));
            return false;
        }
        AVFormatContext* format = FFormat.get();
        // An HTTP address that opened as a picture demuxer is a single still picture.
        FPicture = FKind == TSourceKind::Http && IsPictureFormat(format->iformat);
        if (FPicture)
            return true;
        // The stream's parts are read here, not by the demuxer, which buffers whatever
        // length a part announces.
        FParts = std::strcmp(format->iformat->name, "mpjpeg") == 0;
        // Probing is skipped for MJPEG parts and for RTSP whose session description already names
        // the video codec.
        return OpenVideo(!FParts && !(FKind == TSourceKind::Rtsp && NamesVideoCodec(format)));
    }

    // An RTSP session description names the codec (and for H.264 carries the parameter
    // sets, which the decoder otherwise finds in the stream): probing would only hold the
    // first picture back by a second of stream.
    static bool NamesVideoCodec(const AVFormatContext* format)
    {
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            const AVCodecParameters* parameters = format->streams[i]->codecpar;
            if (parameters->codec_type == AVMEDIA_TYPE_VIDEO && parameters->codec_id != AV_CODEC_ID_NONE)
                return true;
        }
        return false;
    }

    // The video stream and its decoder; a webcam's input describes its stream in full.
    bool OpenVideo(bool probe)
    {
        AVFormatContext* format = FFormat.get();
        int code = 0;
        if (probe) {
            FInterrupt.Arm(FConfig.ConnectTimeout);
            code = avformat_find_stream_info(format, nullptr);
            if (code < 0) {
                Fail(rvssNoVideo, "Could not read " + FShown + ": " + av::ErrorText(code));
                return false;
            }
        }
        // FFmpeg picks the video stream; a negative result means the source has none.
        FStream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (FStream < 0) {
            Fail(rvssNoVideo, FShown + " holds no video");
            return false;
        }
        // Every other stream is discarded, so the demuxer stops returning its packets.
        for (unsigned i = 0; i < format->nb_streams; ++i)
            format->streams[i]->discard = static_cast<int>(i) == FStream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
        AVStream* stream = format->streams[FStream];
        FTimeBase = stream->time_base;
        // The frame step is the inverse of the average rate: 25/1 gives 0.04 s; an unknown rate
        // falls back to 0.04 s (25 pictures per second).
        FFrameStep = stream->avg_frame_rate.num > 0 ? av_q2d(av_inv_q(stream->avg_frame_rate)) : 0.04;
        // MJPEG goes to libjpeg-turbo; FFmpeg's decoder is opened for it only when a picture turns
        // out corrupt.
        FTurbo = stream->codecpar->codec_id == AV_CODEC_ID_MJPEG;
        if (!FTurbo && !OpenDecoder(stream->codecpar))
            return false;
        return true;
    }

    bool OpenDecoder(const AVCodecParameters* parameters)
    {
        const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
        if (!codec) {
            Fail(rvssNoVideo, FShown + " holds video in a format that cannot be decoded");
            return false;
        }
        FCodec.reset(avcodec_alloc_context3(codec));
        if (!FCodec || avcodec_parameters_to_context(FCodec.get(), parameters) < 0
            || avcodec_open2(FCodec.get(), codec, nullptr) < 0) {
            Fail(rvssNoVideo, "Could not decode the video of " + FShown);
            return false;
        }
        // One frame is reused for every decoded picture; FCodecReady gates DecodeWithCodec.
        FDecoded.reset(av_frame_alloc());
        FCodecReady = FDecoded != nullptr;
        return FCodecReady;
    }

    TSourceResult ReadParts()
    {
        // Parts are cut from raw bytes, each capped at kMaxPartBytes (32 MiB).
        TMjpegPartReader reader(kMaxPartBytes);
        std::vector<uint8_t> chunk(64 * 1024);
        FLastPicture = Clock::now();
        for (;;) {
            FInterrupt.Arm(FConfig.ReadTimeout);
            // Returns what has arrived, up to 64 KiB, without waiting to fill the buffer.
            const int got = avio_read_partial(FFormat->pb, chunk.data(), static_cast<int>(chunk.size()));
            // Checked before the error, because a stop also makes the read fail.
            if (FContext.Aborted())
                return Fail(rvssOK, {});
            if (got < 0) {
                if (FInterrupt.TimedOut)
                    return Fail(rvssStreamLost, "The camera at " + FShown + " stopped sending");
                return Fail(rvssStreamLost, "The stream from " + FShown + " broke off: " + av::ErrorText(got));
            }
            reader.Feed(chunk.data(), static_cast<size_t>(got), [this](const uint8_t* data, size_t size) {
                if (!FContext.Aborted())
                    DecodePart(data, size);
            });
            if (FContext.Aborted())
                return Fail(rvssOK, {});
            // Bytes keep arriving, but none has made a picture within the read timeout.
            if (Clock::now() - FLastPicture > FConfig.ReadTimeout)
                return Fail(rvssStreamLost, "The camera at " + FShown + " sends nothing that can be shown");
        }
    }

    void DecodePart(const uint8_t* data, size_t size)
    {
        if (DecodeJpeg(data, size, AV_NOPTS_VALUE))
            return;
        if (!FPartPacket)
            FPartPacket.reset(av_packet_alloc());
        // av_new_packet gives the padded buffer FFmpeg's decoder needs; the packet struct is
        // reused, and only its data is released after each part.
        if (!FPartPacket || av_new_packet(FPartPacket.get(), static_cast<int>(size)) < 0)
            return;
        std::memcpy(FPartPacket->data, data, size);
        DecodeWithCodec(FPartPacket.get());
        av_packet_unref(FPartPacket.get());
    }

    TSourceResult ReadLoop()
    {
        // MJPEG part streams bypass the demuxer entirely.
        if (FParts)
            return ReadParts();
        av::PacketPtr packet(av_packet_alloc());
        if (!packet)
            return Fail(rvssStreamLost, "Out of memory");
        FLastPicture = Clock::now();
        for (;;) {
            FInterrupt.Arm(FConfig.ReadTimeout);
            const int code = av_read_frame(FFormat.get(), packet.get());
            if (FContext.Aborted())
                return Fail(rvssOK, {});
            // The webcam is opened non-blocking, so EAGAIN only means no picture yet: polled every
            // 5 ms until a picture comes, the read timeout passes, or a stop cuts the sleep short.
            if (FKind == TSourceKind::Webcam && code < 0) {
                if (code != AVERROR(EAGAIN)) {
                    if (code == AVERROR(ENODEV) || code == AVERROR(EIO) || code == AVERROR(ENXIO))
                        return Fail(rvssStreamLost, "The webcam " + FShown + " was disconnected");
                    return Fail(rvssStreamLost, "The webcam " + FShown + " broke off: " + av::ErrorText(code));
                }
                if (Clock::now() - FLastPicture > FConfig.ReadTimeout)
                    return Fail(rvssStreamLost, "The webcam " + FShown + " stopped sending pictures");
                if (!FContext.Sleep(std::chrono::milliseconds(5)))
                    return Fail(rvssOK, {});
                continue;
            }
            if (code < 0) {
                if (FKind == TSourceKind::File) {
                    if (code != AVERROR_EOF)
                        return Fail(rvssStreamLost, "Could not read " + FShown + ": " + av::ErrorText(code));
                    // At the end of a file, a null packet flushes the pictures still held by the
                    // decoder before a clean end.
                    DecodeWithCodec(nullptr);
                    return Fail(rvssOK, {});
                }
                if (FInterrupt.TimedOut)
                    return Fail(rvssStreamLost, "The camera at " + FShown + " stopped sending");
                // A malformed part: the demuxer finds the next boundary on the next read.
                if (code == AVERROR_INVALIDDATA && FKind == TSourceKind::Http && ++FBadReads < 100)
                    continue;
                return Fail(rvssStreamLost, "The stream from " + FShown + " broke off: " + av::ErrorText(code));
            }
            FBadReads = 0;
            // Packets of other streams are dropped unused.
            if (packet->stream_index == FStream)
                DecodePacket(packet.get());
            av_packet_unref(packet.get());
            if (FContext.Aborted())
                return Fail(rvssOK, {});
            // Data that never makes a picture is a dead camera too.
            if (Clock::now() - FLastPicture > FConfig.ReadTimeout)
                return Fail(rvssStreamLost, "The camera at " + FShown + " sends nothing that can be shown");
        }
    }

    void DecodePacket(AVPacket* packet)
    {
        if (!DecodeJpeg(packet->data, static_cast<size_t>(packet->size), packet->pts))
            DecodeWithCodec(packet);
    }

    // True when the picture is done with: shown, or skipped as no picture at all. False
    // when FFmpeg's decoder must try it.
    bool DecodeJpeg(const uint8_t* data, size_t size, int64_t pts)
    {
        if (!FTurbo)
            return false;
        // The decoder writes straight into the next frame and reports finished rows as it goes.
        auto frame = FContext.NextFrame();
        const TJpegDecoder::Result r = FJpeg.Decode(
            data, size, *frame, [this](const TRVMBitmap& decoded, int32_t rows) { FContext.FrameRows(decoded, rows); });
        if (r == TJpegDecoder::Result::Ok) {
            Show(std::move(frame), pts);
            return true;
        }
        if (r != TJpegDecoder::Result::Corrupt)
            return true; // cut short, not a picture, or of an impossible size: skipped
        // Some MJPEG leaves out the Huffman tables, which FFmpeg's decoder supplies.
        if (!FCodecTried) {
            FCodecTried = true;
            FCodecReady = OpenDecoder(FFormat->streams[FStream]->codecpar);
        }
        return false;
    }

    void DecodeWithCodec(AVPacket* packet)
    {
        if (!FCodecReady)
            return;
        // A failed send with a real packet drops it; a null packet (the flush) goes on to drain
        // the decoder.
        if (avcodec_send_packet(FCodec.get(), packet) < 0 && packet)
            return;
        // One packet can complete several pictures, or none.
        while (avcodec_receive_frame(FCodec.get(), FDecoded.get()) == 0) {
            Convert(FDecoded.get());
            av_frame_unref(FDecoded.get());
            if (FContext.Aborted())
                return;
        }
    }

    void Convert(const AVFrame* decoded)
    {
        // Sizes are checked before a target frame is taken; a picture that fails the check or the
        // conversion is dropped.
        if (!FrameSizeAllowed(decoded->width, decoded->height))
            return;
        auto frame = FContext.NextFrame();
        if (!FConverter.Convert(*decoded, *frame, FRowsDone))
            return;
        Show(std::move(frame), decoded->best_effort_timestamp);
    }

    // Files are played at their own pace; live sources as they come.
    void Show(std::shared_ptr<TRVMBitmap> frame, int64_t pts)
    {
        // A file picture is due at its pts relative to the first one: with time base 1/90000, a
        // difference of 180000 is due 2.0 s after the first picture was shown. Without a pts it is
        // due one frame step after the previous one.
        if (FKind == TSourceKind::File) {
            double at = FNextAt;
            if (pts != AV_NOPTS_VALUE) {
                if (FFirstPts == AV_NOPTS_VALUE)
                    FFirstPts = pts;
                at = static_cast<double>(pts - FFirstPts) * av_q2d(FTimeBase);
            }
            FNextAt = at + FFrameStep;
            // The clock starts when the first picture of a file is shown.
            if (FStarted == Clock::time_point())
                FStarted = Clock::now();
            const auto due = FStarted + std::chrono::microseconds(static_cast<int64_t>(at * 1e6));
            const auto now = Clock::now();
            // A stop during the wait skips the delivery.
            if (due > now && !FContext.Sleep(std::chrono::duration_cast<std::chrono::milliseconds>(due - now)))
                return;
        }
        FContext.Deliver(std::move(frame));
        FResult.DeliveredFrames = true;
        // Resets the clock that the dead-camera checks compare against the read timeout.
        FLastPicture = Clock::now();
    }

    TStreamContext& FContext;
    const TStreamConfig& FConfig;
    TSourceKind FKind;
    std::string FShown;
    Interrupt FInterrupt;
    TSourceResult FResult;
    av::FormatPtr FFormat;
    av::CodecPtr FCodec;
    av::FramePtr FDecoded;
    TFrameConverter FConverter;
    // Passes partly converted rows on to the context while a picture is being converted.
    const TFrameConverter::TRowsDone FRowsDone
        = [this](const TRVMBitmap& frame, int32_t rows) { FContext.FrameRows(frame, rows); };
    TJpegDecoder FJpeg;
    int FStream = -1;
    // Consecutive invalid HTTP reads; reset by any good read.
    int FBadReads = 0;
    bool FPicture = false;
    bool FParts = false;
    av::PacketPtr FPartPacket;
    bool FTurbo = false;
    // Set once FFmpeg's decoder has been tried for MJPEG, so it is not opened again.
    bool FCodecTried = false;
    bool FCodecReady = false;
    bool FPreferMjpeg = false;
    AVRational FTimeBase { 1, 1 };
    double FFrameStep = 0.04;
    double FNextAt = 0;
    // The first pts seen in a file; each later picture is timed from it.
    int64_t FFirstPts = AV_NOPTS_VALUE;
    // The default time point means no picture of the file has been shown yet.
    Clock::time_point FStarted {};
    Clock::time_point FLastPicture {};
};

} // namespace

TSourceResult RunAvSource(TStreamContext& context)
{
    // Logging is silenced before the stream is built, so even messages from the open are dropped.
    SilenceLibraries();
    AvStream stream(context);
    return stream.Run();
}
