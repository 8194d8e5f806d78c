/*
 * Gives each copy of a long sound its own ring of decoded frames that follow the shared head. Fill
 * runs on one feeder thread and writes frames while AddTo runs on the audio thread and reads them;
 * each side advances its own ever-growing frame counter, and slots are found modulo RingFrames.
 * The feeder, started by the first FeedTail, holds only weak references: each pass takes strong
 * ones, calls Fill with its lock released, counts the pass, and drops tails that ended or were
 * released. While any tail remains it repeats every FeedInterval; otherwise it sleeps until Add
 * wakes it.
 */
#include "platform/audio/SoundTail.h"

#include "platform/audio/Decoder.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

namespace audio
{

namespace
{

// How often the feeder looks at its tails while any is being played; the ring holds far
// more than that.
constexpr auto FeedInterval = std::chrono::milliseconds(20);

class Feeder
{
public:
    static Feeder& Instance()
    {
        static Feeder feeder;
        return feeder;
    }

    // The thread starts with the first tail; a weak reference is stored, so a tail whose last
    // owner lets it go is dropped on the next pass.
    void Add(const std::shared_ptr<SoundTail>& tail)
    {
        std::lock_guard lock(FMutex);
        FTails.push_back(tail);
        if (!FThread.joinable())
            FThread = std::jthread([this](const std::stop_token& stop) { Run(stop); });
        FWake.notify_all();
    }

    // Nudges the feeder, then waits for a pass that began after this call and found every tail
    // full or ended. Passes are counted at their end: with from = 5, the pass that brings the
    // count to 6 may have started before the call, while the one that brings it to 7 surely
    // started after.
    bool WaitUntilFed(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(FMutex);
        const uint64_t from = FPasses;
        FWake.notify_all();
        // A whole pass that began after this call.
        return FPassDone.wait_for(
            lock, timeout, [&] { return FTails.empty() || (FPasses > from + 1 && FLastPassFed); });
    }

private:
    Feeder() = default;
    // The stop is requested with the mutex held, so Run cannot test its predicate, miss the
    // request and then wait; the jthread's own destructor joins afterwards.
    ~Feeder()
    {
        if (!FThread.joinable())
            return;
        {
            std::lock_guard lock(FMutex);
            FThread.request_stop();
        }
        FWake.notify_all();
    }

    void Run(const std::stop_token& stop)
    {
        std::unique_lock lock(FMutex);
        while (!stop.stop_requested()) {
            // Nothing to feed: sleep until a tail comes.
            FWake.wait(lock, [&] { return stop.stop_requested() || !FTails.empty(); });
            // Strong references taken under the lock keep each tail alive while Fill runs with the
            // lock released, so Add and WaitUntilFed are not held up by decoding.
            std::vector<std::shared_ptr<SoundTail>> live;
            for (const auto& weak : FTails)
                if (auto tail = weak.lock())
                    live.push_back(std::move(tail));
            lock.unlock();
            std::vector<const SoundTail*> done;
            // Becomes false as soon as one tail still being fed has room left; tails that ended do
            // not count against it.
            bool fed = true;
            for (const auto& tail : live) {
                if (!tail->Fill())
                    done.push_back(tail.get());
                else
                    fed = fed && tail->Full();
            }
            lock.lock();
            ++FPasses;
            FLastPassFed = fed;
            FPassDone.notify_all();
            // Drops tails whose last owner let them go and those whose Fill returned false.
            std::erase_if(FTails, [&](const std::weak_ptr<SoundTail>& weak) {
                const auto tail = weak.lock();
                return !tail || std::find(done.begin(), done.end(), tail.get()) != done.end();
            });
            // The last references may go here, outside the lock of the audio thread.
            lock.unlock();
            // Releasing the pass's references may destroy tails and their decoders, which is done
            // here without FMutex held.
            live.clear();
            lock.lock();
            if (!FTails.empty())
                FWake.wait_for(lock, FeedInterval, [&] { return stop.stop_requested(); });
        }
    }

    std::mutex FMutex;
    std::condition_variable FWake;
    std::condition_variable FPassDone;
    uint64_t FPasses = 0;
    bool FLastPassFed = true;
    std::vector<std::weak_ptr<SoundTail>> FTails;
    std::jthread FThread; // last: stopped and joined before the members it uses go
};

} // namespace

SoundTail::SoundTail(std::shared_ptr<const Sound> sound)
    : FSound(std::move(sound))
    , FRing(RingFrames * OutputChannels)
{
}

SoundTail::~SoundTail() = default;

size_t SoundTail::AddTo(int32_t* sum, size_t frames)
{
    // Only the audio thread writes FRead, so a relaxed load is enough; the acquire on FWritten
    // makes the samples Fill wrote visible. With read = 100, written = 150 and 64 frames asked, n
    // = 50.
    const size_t read = FRead.load(std::memory_order_relaxed);
    const size_t n = std::min(frames, FWritten.load(std::memory_order_acquire) - read);
    for (size_t i = 0; i < n; ++i) {
        // The index is taken modulo RingFrames before the channel multiply: frame 32770 wraps to
        // slot 2, sample 4.
        const size_t at = (read + i) % RingFrames * OutputChannels;
        sum[i * OutputChannels] += FRing[at];
        sum[i * OutputChannels + 1] += FRing[at + 1];
    }
    // The release store tells Fill that these slots may be written again.
    FRead.store(read + n, std::memory_order_release);
    return n;
}

bool SoundTail::Finished() const
{
    // FEnded is set after the last FWritten store, so once it is seen together with read equal to
    // written no further frame will come.
    return FEnded.load(std::memory_order_acquire)
        && FRead.load(std::memory_order_relaxed) == FWritten.load(std::memory_order_acquire);
}

bool SoundTail::Full() const
{
    // The counters grow without bound; their difference is the number of frames waiting in the
    // ring.
    return FWritten.load(std::memory_order_relaxed) - FRead.load(std::memory_order_acquire) == RingFrames;
}

bool SoundTail::Fill()
{
    if (FEnded.load(std::memory_order_relaxed))
        return false;
    const Sound::Extent extent = FSound->State.load(std::memory_order_acquire);
    // The head is not finished yet, so whether a tail is needed is not known; the tail stays with
    // the feeder.
    if (extent == Sound::Extent::Decoding)
        return true;
    // The sound ends within its head: there is nothing to add and the tail ends at once.
    if (extent == Sound::Extent::Whole) {
        FEnded.store(true, std::memory_order_release);
        return false;
    }
    // The file is opened on the first Fill after the head is known to be longer, on the feeder
    // thread; if it cannot be opened, the tail ends.
    if (!FDecoder) {
        try {
            FDecoder = std::make_unique<Decoder>(FSound->Path);
        } catch (const DecodeError&) {
            FEnded.store(true, std::memory_order_release);
            return false;
        }
    }
    std::vector<int16_t>& out = FDecoder->Samples;
    size_t written = FWritten.load(std::memory_order_relaxed);
    for (;;) {
        // Recomputed every round, because the audio thread frees slots while this loop runs.
        const size_t room = RingFrames - (written - FRead.load(std::memory_order_acquire));
        if (room == 0)
            break;
        // All decoder output was used: decode more, and end the tail only when that fails and
        // produced nothing.
        if (FUsed == out.size()) {
            out.clear();
            FUsed = 0;
            if (!FDecoder->DecodeMore() && out.empty()) {
                FEnded.store(true, std::memory_order_release);
                return false;
            }
            continue;
        }
        size_t frames = (out.size() - FUsed) / OutputChannels;
        // Frames the shared head already covers are thrown away. With FSkipped = 442000 and a
        // chunk of 1024 frames, 368 are skipped (reaching HeadFrames = 442368) and the other 656
        // are written on the next round.
        if (FSkipped < Sound::HeadFrames) {
            const size_t skip = std::min(frames, Sound::HeadFrames - FSkipped);
            FSkipped += skip;
            FUsed += skip * OutputChannels;
            continue;
        }
        // No more than the free room, so unread frames are never overwritten.
        frames = std::min(frames, room);
        for (size_t i = 0; i < frames; ++i) {
            const size_t at = (written + i) % RingFrames * OutputChannels;
            FRing[at] = out[FUsed + i * OutputChannels];
            FRing[at + 1] = out[FUsed + i * OutputChannels + 1];
        }
        FUsed += frames * OutputChannels;
        written += frames;
        // Published after the samples are in the ring, pairing with the acquire in AddTo.
        FWritten.store(written, std::memory_order_release);
    }
    // Reached only when the ring is full.
    return true;
}

void FeedTail(const std::shared_ptr<SoundTail>& tail)
{
    Feeder::Instance().Add(tail);
}

bool WaitUntilTailsFed(std::chrono::milliseconds timeout)
{
    return Feeder::Instance().WaitUntilFed(timeout);
}

} // namespace audio
