#include "platform/audio/Mixer.h"

#include "platform/audio/Decoder.h"
#include "platform/audio/SoundTail.h"

#include <SDL.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

namespace audio
{

namespace
{

using Clock = std::chrono::steady_clock;

constexpr int BufferFrames = 1024;
// A hold that nobody releases must not hang the audio thread for good.
constexpr auto HoldLimit = std::chrono::seconds(30);

struct Stream {
    uint32_t handle = 0;
    std::shared_ptr<const Sound> sound;
    std::shared_ptr<SoundTail> tail; // null for a sound that ends within its head
    size_t frame = 0;
    bool playing = false;
    bool freeAtEnd = false;
};

// A sound that may go on after its head needs a tail of its own for each copy.
std::shared_ptr<SoundTail> tailFor(const std::shared_ptr<const Sound>& sound)
{
    if (sound->State.load(std::memory_order_acquire) == Sound::Extent::Whole)
        return nullptr;
    return std::make_shared<SoundTail>(sound);
}

} // namespace

struct Mixer::Impl {
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    bool open = false; // open for the program, whether the device runs or sleeps
    SDL_AudioDeviceID device = 0; // while the device runs
    bool closing = false;
    std::vector<Stream> streams; // oldest first
    uint32_t lastHandle = 0;
    uint64_t rendered = 0;
    std::optional<uint64_t> hold;
    std::vector<int32_t> sum;

    // The device sleeps (is closed, its thread gone) once nothing has played for the
    // grace time, and wakes when a copy starts. A file output records the whole run, its
    // silences included, so it never sleeps.
    std::mutex deviceMutex; // opening and closing the device; never taken by the audio thread
    std::condition_variable sleeperWake;
    bool sleeps = false;
    std::chrono::milliseconds idleGrace { 2000 };
    Clock::time_point lastSound;
    std::jthread sleeper;

    static void callback(void* self, Uint8* out, int bytes) { static_cast<Impl*>(self)->render(out, bytes); }

    void render(Uint8* out, int bytes)
    {
        auto* samples = reinterpret_cast<int16_t*>(out);
        size_t left = static_cast<size_t>(bytes) / (sizeof(int16_t) * OutputChannels);
        std::unique_lock lock(mutex);
        while (left > 0) {
            if (!closing && hold && rendered >= *hold) {
                const uint64_t at = *hold;
                const bool moved = changed.wait_for(lock, HoldLimit, [&] { return closing || !hold || *hold != at; });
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

    // Adds what the stream plays next into sum; false once it has played to its end.
    static bool mixStream(Stream& s, int32_t* sum, size_t frames)
    {
        size_t done = 0;
        while (done < frames) {
            const size_t ready = s.sound->Frames.load(std::memory_order_acquire);
            if (s.frame < ready) {
                const size_t n = std::min(frames - done, ready - s.frame);
                s.sound->AddTo(sum + done * OutputChannels, s.frame, n);
                s.frame += n;
                done += n;
                continue;
            }
            const Sound::Extent extent = s.sound->State.load(std::memory_order_acquire);
            // The head's decoder is ahead of any copy; should it fall behind, the copy waits.
            if (extent == Sound::Extent::Decoding)
                return true;
            if (s.frame < s.sound->Frames.load(std::memory_order_acquire))
                continue;
            if (extent == Sound::Extent::Whole || !s.tail)
                return false;
            const size_t got = s.tail->AddTo(sum + done * OutputChannels, frames - done);
            s.frame += got;
            done += got;
            if (got == 0)
                return !s.tail->Finished();
        }
        return !playedOut(s);
    }

    // A copy that has reached its end is released in the same pass, not one buffer later.
    static bool playedOut(const Stream& s)
    {
        const Sound::Extent extent = s.sound->State.load(std::memory_order_acquire);
        if (extent == Sound::Extent::Decoding || s.frame < s.sound->Frames.load(std::memory_order_acquire))
            return false;
        return extent == Sound::Extent::Whole || !s.tail || s.tail->Finished();
    }

    void mix(int16_t* out, size_t frames)
    {
        const size_t count = frames * OutputChannels;
        sum.assign(count, 0);
        bool sounded = false;
        for (auto it = streams.begin(); it != streams.end();) {
            Stream& s = *it;
            if (!s.playing) {
                ++it;
                continue;
            }
            sounded = true;
            if (!mixStream(s, sum.data(), frames)) {
                s.playing = false;
                if (s.freeAtEnd) {
                    it = streams.erase(it);
                    continue;
                }
            }
            ++it;
        }
        if (sounded)
            lastSound = Clock::now();
        for (size_t i = 0; i < count; ++i)
            out[i] = static_cast<int16_t>(
                std::clamp<int32_t>(sum[i], std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
    }

    Stream* find(uint32_t handle)
    {
        auto it = std::find_if(streams.begin(), streams.end(), [&](const Stream& s) { return s.handle == handle; });
        return it == streams.end() ? nullptr : &*it;
    }

    bool anyPlaying() const
    {
        return std::any_of(streams.begin(), streams.end(), [](const Stream& s) { return s.playing; });
    }

    // With deviceMutex held.
    bool openDevice()
    {
        SDL_AudioSpec want {};
        want.freq = OutputRate;
        want.format = AUDIO_S16SYS;
        want.channels = OutputChannels;
        want.samples = BufferFrames;
        want.callback = &Impl::callback;
        want.userdata = this;
        SDL_AudioSpec have {};
        const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (id == 0)
            return false;
        {
            std::lock_guard lock(mutex);
            device = id;
            lastSound = Clock::now();
        }
        sleeperWake.notify_all();
        SDL_PauseAudioDevice(id, 0);
        return true;
    }

    void runSleeper(const std::stop_token& stop)
    {
        std::unique_lock lock(mutex);
        while (!stop.stop_requested()) {
            if (device == 0) {
                sleeperWake.wait(lock, [&] { return stop.stop_requested() || device != 0; });
                continue;
            }
            if (anyPlaying() || Clock::now() - lastSound < idleGrace) {
                sleeperWake.wait_for(lock, idleGrace, [&] { return stop.stop_requested(); });
                continue;
            }
            lock.unlock();
            {
                std::lock_guard deviceLock(deviceMutex);
                std::unique_lock again(mutex);
                const SDL_AudioDeviceID id = device;
                if (id != 0 && !anyPlaying() && Clock::now() - lastSound >= idleGrace) {
                    device = 0;
                    again.unlock();
                    // Joins the audio thread, which may be waiting for the lock just released.
                    SDL_CloseAudioDevice(id);
                }
            }
            lock.lock();
        }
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
    {
        std::lock_guard lock(d->mutex);
        d->rendered = 0;
        d->closing = false;
        d->sum.reserve(static_cast<size_t>(BufferFrames) * OutputChannels);
    }
    std::lock_guard deviceLock(d->deviceMutex);
    if (!d->openDevice()) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    const char* driver = SDL_GetCurrentAudioDriver();
    {
        std::lock_guard lock(d->mutex);
        d->open = true;
        d->sleeps = !(driver && std::strcmp(driver, "disk") == 0);
    }
    if (d->sleeps)
        d->sleeper = std::jthread([impl = d.get()](const std::stop_token& stop) { impl->runSleeper(stop); });
    return true;
}

void Mixer::Close()
{
    bool wasOpen = false;
    {
        std::lock_guard lock(d->mutex);
        wasOpen = d->open;
        d->streams.clear();
        d->open = false;
        d->closing = true;
        d->changed.notify_all();
        if (d->sleeper.joinable())
            d->sleeper.request_stop();
        d->sleeperWake.notify_all();
    }
    if (d->sleeper.joinable())
        d->sleeper.join();
    SDL_AudioDeviceID device = 0;
    {
        std::lock_guard deviceLock(d->deviceMutex);
        std::lock_guard lock(d->mutex);
        device = std::exchange(d->device, 0);
        d->sleeps = false;
    }
    // Waits for the audio thread, which the closing flag has let out of any hold.
    if (device != 0)
        SDL_CloseAudioDevice(device);
    if (wasOpen)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool Mixer::IsOpen() const
{
    std::lock_guard lock(d->mutex);
    return d->open;
}

bool Mixer::DeviceRunning() const
{
    std::lock_guard lock(d->mutex);
    return d->device != 0;
}

void Mixer::SetIdleGrace(std::chrono::milliseconds grace)
{
    {
        std::lock_guard lock(d->mutex);
        d->idleGrace = grace;
    }
    d->sleeperWake.notify_all();
}

uint32_t Mixer::AddStream(std::shared_ptr<const Sound> sound, bool freeAtEnd)
{
    if (!sound)
        return 0;
    std::shared_ptr<SoundTail> tail = tailFor(sound);
    uint32_t handle = 0;
    {
        std::lock_guard lock(d->mutex);
        if (!d->open)
            return 0;
        if (d->streams.size() >= MaxStreams)
            d->streams.erase(d->streams.begin());
        if (++d->lastHandle == 0)
            ++d->lastHandle;
        handle = d->lastHandle;
        d->streams.push_back({ handle, std::move(sound), tail, 0, false, freeAtEnd });
    }
    if (tail)
        FeedTail(tail);
    return handle;
}

bool Mixer::Play(uint32_t handle, bool restart)
{
    std::shared_ptr<SoundTail> freshTail;
    {
        std::lock_guard lock(d->mutex);
        Stream* s = d->find(handle);
        if (!s)
            return false;
        if (restart) {
            s->frame = 0;
            if (s->tail)
                s->tail = freshTail = tailFor(s->sound);
        }
        s->playing = true;
        d->lastSound = Clock::now();
    }
    if (freshTail)
        FeedTail(freshTail);
    // A sleeping device wakes for the copy.
    std::lock_guard deviceLock(d->deviceMutex);
    {
        std::lock_guard lock(d->mutex);
        if (d->device != 0 || !d->open)
            return true;
    }
    d->openDevice();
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
