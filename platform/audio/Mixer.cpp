#include "platform/audio/Mixer.h"

#include "platform/audio/Decoder.h"

#include <SDL.h>

#include <algorithm>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <vector>

namespace audio {

namespace {

constexpr int BufferFrames = 1024;
// A hold that nobody releases must not hang the audio thread for good.
constexpr auto HoldLimit = std::chrono::seconds(30);

struct Stream {
    uint32_t handle = 0;
    std::shared_ptr<const Sound> sound;
    size_t frame = 0;
    bool playing = false;
    bool freeAtEnd = false;
};

} // namespace

struct Mixer::Impl {
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    SDL_AudioDeviceID device = 0;
    bool closing = false;
    std::vector<Stream> streams; // oldest first
    uint32_t lastHandle = 0;
    uint64_t rendered = 0;
    std::optional<uint64_t> hold;
    std::vector<int32_t> sum;

    static void callback(void* self, Uint8* out, int bytes) { static_cast<Impl*>(self)->render(out, bytes); }

    void render(Uint8* out, int bytes)
    {
        auto* samples = reinterpret_cast<int16_t*>(out);
        size_t left = static_cast<size_t>(bytes) / (sizeof(int16_t) * OutputChannels);
        std::unique_lock lock(mutex);
        while (left > 0) {
            if (!closing && hold && rendered >= *hold) {
                const uint64_t at = *hold;
                const bool moved = changed.wait_for(
                    lock, HoldLimit, [&] { return closing || !hold || *hold != at; });
                if (!moved)
                    hold.reset();
                continue;
            }
            size_t n = left;
            if (!closing && hold)
                n = std::min<uint64_t>(n, *hold - rendered);
            mix(samples, n);
            samples += n * OutputChannels;
            left -= n;
            rendered += n;
            changed.notify_all();
        }
    }

    void mix(int16_t* out, size_t frames)
    {
        const size_t count = frames * OutputChannels;
        sum.assign(count, 0);
        for (auto it = streams.begin(); it != streams.end();) {
            Stream& s = *it;
            if (!s.playing || !s.sound->Ready.load(std::memory_order_acquire)) {
                ++it;
                continue;
            }
            const std::vector<int16_t>& src = s.sound->Samples;
            const size_t total = src.size() / OutputChannels;
            const size_t n = std::min(frames, total - std::min(total, s.frame));
            const int16_t* from = src.data() + s.frame * OutputChannels;
            for (size_t i = 0; i < n * OutputChannels; ++i)
                sum[i] += from[i];
            s.frame += n;
            if (s.frame >= total) {
                s.playing = false;
                if (s.freeAtEnd) {
                    it = streams.erase(it);
                    continue;
                }
            }
            ++it;
        }
        for (size_t i = 0; i < count; ++i)
            out[i] = static_cast<int16_t>(std::clamp<int32_t>(sum[i], std::numeric_limits<int16_t>::min(),
                std::numeric_limits<int16_t>::max()));
    }

    Stream* find(uint32_t handle)
    {
        auto it = std::find_if(streams.begin(), streams.end(), [&](const Stream& s) { return s.handle == handle; });
        return it == streams.end() ? nullptr : &*it;
    }
};

Mixer::Mixer()
    : d(std::make_unique<Impl>())
{
}

Mixer::~Mixer()
{
    Close();
}

Mixer& Mixer::Instance()
{
    static Mixer mixer;
    return mixer;
}

bool Mixer::Open()
{
    if (IsOpen())
        return false;
    // SDL would take SIGINT and SIGTERM for an event queue nobody reads, and the
    // program could no longer be ended by them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    SDL_AudioSpec want{};
    want.freq = OutputRate;
    want.format = AUDIO_S16SYS;
    want.channels = OutputChannels;
    want.samples = BufferFrames;
    want.callback = &Impl::callback;
    want.userdata = d.get();
    SDL_AudioSpec have{};
    {
        std::lock_guard lock(d->mutex);
        d->rendered = 0;
        d->closing = false;
        d->sum.reserve(static_cast<size_t>(BufferFrames) * OutputChannels);
    }
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    {
        std::lock_guard lock(d->mutex);
        d->device = device;
    }
    SDL_PauseAudioDevice(device, 0);
    return true;
}

void Mixer::Close()
{
    SDL_AudioDeviceID device = 0;
    {
        std::lock_guard lock(d->mutex);
        device = d->device;
        d->streams.clear();
        d->closing = true;
        d->changed.notify_all();
    }
    if (device == 0)
        return;
    // Waits for the audio thread, which the closing flag has let out of any hold.
    SDL_CloseAudioDevice(device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    std::lock_guard lock(d->mutex);
    d->device = 0;
}

bool Mixer::IsOpen() const
{
    std::lock_guard lock(d->mutex);
    return d->device != 0;
}

uint32_t Mixer::AddStream(std::shared_ptr<const Sound> sound, bool freeAtEnd)
{
    std::lock_guard lock(d->mutex);
    if (d->device == 0 || !sound)
        return 0;
    if (d->streams.size() >= MaxStreams)
        d->streams.erase(d->streams.begin());
    if (++d->lastHandle == 0)
        ++d->lastHandle;
    d->streams.push_back({d->lastHandle, std::move(sound), 0, false, freeAtEnd});
    return d->lastHandle;
}

bool Mixer::Play(uint32_t handle, bool restart)
{
    std::lock_guard lock(d->mutex);
    Stream* s = d->find(handle);
    if (!s)
        return false;
    if (restart)
        s->frame = 0;
    s->playing = true;
    return true;
}

bool Mixer::Stop(uint32_t handle)
{
    std::lock_guard lock(d->mutex);
    auto& v = d->streams;
    auto it = std::find_if(v.begin(), v.end(), [&](const Stream& s) { return s.handle == handle; });
    if (it == v.end())
        return false;
    // A stream that frees itself at its end is done once stopped.
    if (it->freeAtEnd)
        v.erase(it);
    else
        it->playing = false;
    return true;
}

bool Mixer::Remove(uint32_t handle)
{
    std::lock_guard lock(d->mutex);
    auto& v = d->streams;
    auto it = std::find_if(v.begin(), v.end(), [&](const Stream& s) { return s.handle == handle; });
    if (it == v.end())
        return false;
    v.erase(it);
    return true;
}

size_t Mixer::StreamCount() const
{
    std::lock_guard lock(d->mutex);
    return d->streams.size();
}

void Mixer::HoldOutputAt(std::optional<uint64_t> frame)
{
    std::lock_guard lock(d->mutex);
    d->hold = frame;
    d->changed.notify_all();
}

uint64_t Mixer::RenderedFrames() const
{
    std::lock_guard lock(d->mutex);
    return d->rendered;
}

bool Mixer::WaitForRendered(uint64_t frames, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(d->mutex);
    return d->changed.wait_for(lock, timeout, [&] { return d->rendered >= frames; });
}

} // namespace audio
