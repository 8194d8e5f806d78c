/*
 * Decodes the best audio stream of a file with FFmpeg into interleaved stereo 16-bit samples at
 * OutputRate. The constructor opens the file, picks the stream, opens its codec and decodes until
 * the first samples arrive. Each later DecodeMore call reads packets, feeds the codec and passes
 * the frames through a resampler built from the first frame. State holds the FFmpeg objects and
 * the draining and finished flags that DecodeMore and receiveFrames share. DecodeFile runs
 * DecodeMore until the end.
 */
#include "platform/audio/Decoder.h"
#include "platform/av/AvResource.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace audio
{

namespace
{

// Every failure raises DecodeError, whose text names the path and the reason.
[[noreturn]] void fail(const std::string& path, const std::string& why)
{
    throw DecodeError("Cannot play \"" + path + "\": " + why);
}

} // namespace

struct Decoder::State {
    std::string path;
    av::FormatPtr format;
    av::CodecPtr codec;
    av::SwrPtr swr;
    av::PacketPtr packet { av_packet_alloc() };
    av::FramePtr frame { av_frame_alloc() };
    // The index of the chosen stream among the file's streams; packets of any other stream are
    // dropped.
    int stream = -1;
    // Set once reading has ended and the codec has been sent the flush packet.
    bool draining = false;
    // Set once the codec and the resampler have given their last samples; DecodeMore then returns
    // false.
    bool finished = false;

    void convert(std::vector<int16_t>& out, const AVFrame* f);
    void flushResampler(std::vector<int16_t>& out);
    // Hands the decoder's frames to out; false when it wants more input.
    bool receiveFrames(std::vector<int16_t>& out, bool& gotAny);
};

void Decoder::State::convert(std::vector<int16_t>& out, const AVFrame* f)
{
    // The resampler is built once from the first frame's layout, sample format and rate, and is
    // used unchanged for later frames.
    if (!swr) {
        AVChannelLayout inLayout {};
        // An unspecified or empty layout becomes the default layout for its channel count, or mono
        // when that count is zero.
        if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || f->ch_layout.nb_channels == 0)
            av_channel_layout_default(&inLayout, f->ch_layout.nb_channels > 0 ? f->ch_layout.nb_channels : 1);
        else
            av_channel_layout_copy(&inLayout, &f->ch_layout);
        AVChannelLayout outLayout = AV_CHANNEL_LAYOUT_STEREO;
        SwrContext* raw = nullptr;
        int err = swr_alloc_set_opts2(&raw, &outLayout, AV_SAMPLE_FMT_S16, OutputRate, &inLayout,
            static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
        const bool mono = inLayout.nb_channels == 1;
        av_channel_layout_uninit(&inLayout);
        swr.reset(raw);
        // A mono sound goes to both sides at its full level, not 3 dB down.
        if (err >= 0 && mono) {
            const double toBothSides[2] = { 1.0, 1.0 };
            err = swr_set_matrix(swr.get(), toBothSides, 1);
        }
        if (err >= 0)
            err = swr_init(swr.get());
        if (err < 0)
            fail(path, av::ErrorText(err));
    }
    // This gives an upper bound on the output frames for this input, including any buffered ones.
    // The vector grows by that many stereo frames and is then cut back to what swr_convert wrote.
    // For example, 1024 frames at 22050 Hz need room for about 2048.
    const int room = swr_get_out_samples(swr.get(), f->nb_samples);
    if (room <= 0)
        return;
    const size_t before = out.size();
    out.resize(before + static_cast<size_t>(room) * OutputChannels);
    // Interleaved S16 output has a single plane, so one destination pointer is enough.
    uint8_t* dst = reinterpret_cast<uint8_t*>(out.data() + before);
    const int got = swr_convert(swr.get(), &dst, room, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
    out.resize(before + static_cast<size_t>(got > 0 ? got : 0) * OutputChannels);
}

void Decoder::State::flushResampler(std::vector<int16_t>& out)
{
    if (!swr)
        return;
    // Converting with no input drains the samples the resampler still holds; the loop stops once a
    // call yields none.
    for (;;) {
        const int room = swr_get_out_samples(swr.get(), 0);
        if (room <= 0)
            return;
        const size_t before = out.size();
        out.resize(before + static_cast<size_t>(room) * OutputChannels);
        uint8_t* dst = reinterpret_cast<uint8_t*>(out.data() + before);
        const int got = swr_convert(swr.get(), &dst, room, nullptr, 0);
        out.resize(before + static_cast<size_t>(got > 0 ? got : 0) * OutputChannels);
        if (got <= 0)
            return;
    }
}

bool Decoder::State::receiveFrames(std::vector<int16_t>& out, bool& gotAny)
{
    for (;;) {
        const int err = avcodec_receive_frame(codec.get(), frame.get());
        if (err == AVERROR_EOF) {
            // At the codec's end, the resampler's remainder is appended before the stream is
            // marked finished.
            flushResampler(out);
            finished = true;
            return true;
        }
        // EAGAIN wants the next packet; a damaged packet is skipped like a player would.
        if (err < 0)
            return false;
        convert(out, frame.get());
        // Unreferencing the frame lets it be reused by the next receive call.
        av_frame_unref(frame.get());
        gotAny = true;
    }
}

Decoder::Decoder(const std::string& path)
    : d(std::make_unique<State>())
{
    d->path = path;
    // The packet and frame come from State's initializers, so a null one means allocation failed.
    if (!d->packet || !d->frame)
        fail(path, "out of memory");
    // "file:" keeps a name from being read as another protocol, and the whitelist keeps
    // playlist-like formats from reaching out of the file.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* raw = nullptr;
    const std::string url = "file:" + path;
    int err = avformat_open_input(&raw, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (err < 0)
        fail(path, av::ErrorText(err));
    d->format.reset(raw);
    err = avformat_find_stream_info(d->format.get(), nullptr);
    if (err < 0)
        fail(path, av::ErrorText(err));
    const AVCodec* codec = nullptr;
    // The search also gives back the decoder for that stream, which is used to open the codec
    // context.
    d->stream = av_find_best_stream(d->format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (d->stream < 0 || !codec)
        fail(path, "no audio in the file");
    d->codec.reset(avcodec_alloc_context3(codec));
    if (!d->codec)
        fail(path, "out of memory");
    err = avcodec_parameters_to_context(d->codec.get(), d->format->streams[d->stream]->codecpar);
    if (err >= 0)
        err = avcodec_open2(d->codec.get(), codec, nullptr);
    if (err < 0)
        fail(path, av::ErrorText(err));
    // The first decoded samples prove the file plays.
    while (Samples.empty() && DecodeMore()) { }
    // The loop ended with nothing decoded, so the file held no playable samples.
    if (Samples.empty())
        fail(path, "no audio in the file");
}

Decoder::~Decoder() = default;

bool Decoder::DecodeMore()
{
    State& s = *d;
    bool gotAny = false;
    while (!gotAny && !s.finished) {
        // Each pass first collects frames the codec already holds; it stops as soon as this pass
        // produced samples or the stream has ended.
        if (s.receiveFrames(Samples, gotAny) || gotAny)
            break;
        if (s.draining) {
            // A decoder that neither gives frames nor ends after the flush is done.
            s.flushResampler(Samples);
            s.finished = true;
            break;
        }
        const int err = av_read_frame(s.format.get(), s.packet.get());
        if (err < 0) {
            s.draining = true;
            // A read error or the end of the file is treated the same way: a null packet tells the
            // codec to flush, and the next pass collects its last frames until AVERROR_EOF.
            avcodec_send_packet(s.codec.get(), nullptr);
            continue;
        }
        if (s.packet->stream_index == s.stream)
            avcodec_send_packet(s.codec.get(), s.packet.get());
        // The packet is unreferenced whether or not it was sent, so av_read_frame can refill it.
        av_packet_unref(s.packet.get());
    }
    return !s.finished;
}

std::vector<int16_t> DecodeFile(const std::string& path)
{
    Decoder decoder(path);
    while (decoder.DecodeMore()) { }
    // The samples are moved out instead of copied.
    return std::move(decoder.Samples);
}

} // namespace audio
