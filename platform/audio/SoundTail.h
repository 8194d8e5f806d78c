#pragma once
// What follows a long sound's shared head, for one copy: its own decoder reads the file
// again on the feeder thread, skips the head and decodes ahead into a ring of about a
// second, from which the audio thread mixes. So a copy of a long file costs a bounded
// buffer, and copies started at different times each go on at their own place.

#include "platform/audio/SoundCache.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace audio
{

class Decoder;

class SoundTail
{
public:
    static constexpr size_t RingFrames = 1 << 15; // 0.74 s

    explicit SoundTail(std::shared_ptr<const Sound> sound);
    ~SoundTail();
    SoundTail(const SoundTail&) = delete;
    SoundTail& operator=(const SoundTail&) = delete;

    // Audio thread: adds up to `frames` frames that follow the head into sum
    // (interleaved stereo); returns how many it had ready.
    size_t AddTo(int32_t* sum, size_t frames);
    // Audio thread: every frame after the head was handed out, or none is to come (a
    // sound that ends within its head, a file that can no longer be read).
    bool Finished() const;

    // Feeder thread: decodes ahead into the ring; false once nothing more will come.
    bool Fill();
    bool Full() const;

private:
    std::shared_ptr<const Sound> FSound;
    std::unique_ptr<Decoder> FDecoder;
    size_t FUsed = 0; // samples of the decoder's output taken
    size_t FSkipped = 0; // frames of the head passed over
    std::vector<int16_t> FRing;
    std::atomic<size_t> FRead { 0 }; // frames, counted from the start of the tail
    std::atomic<size_t> FWritten { 0 };
    std::atomic<bool> FEnded { false }; // set after the last frame was written
};

// Hands the tail to the one feeder thread, which fills it until it ends or is released.
void FeedTail(const std::shared_ptr<SoundTail>& tail);

// For tests that render faster than real time: waits until every tail being fed has a
// full ring or has ended; false when the timeout passed first.
bool WaitUntilTailsFed(std::chrono::milliseconds timeout);

} // namespace audio
