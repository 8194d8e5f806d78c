#pragma once
// Decoded sounds, one per file, kept so that starting a sound again costs one file
// status check. A new file is opened and checked on the caller's thread and decoded
// to its end on a thread of its own.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace audio {

// One decoded file. Samples is written once, before Ready is set.
struct Sound {
    std::atomic<bool> Ready{false};
    std::vector<int16_t> Samples; // interleaved stereo at OutputRate
};

class SoundCache {
public:
    static SoundCache& Instance();

    // The sound of the file, possibly still decoding; nullptr when the file cannot
    // be opened or holds no audio FFmpeg can decode. A file that changed on disk
    // (size, time or identity) is decoded again.
    std::shared_ptr<const Sound> Get(const std::string& path);

    // Waits until no file is being decoded; false when the timeout passed first.
    bool WaitUntilDecoded(std::chrono::milliseconds timeout);

    SoundCache(const SoundCache&) = delete;
    SoundCache& operator=(const SoundCache&) = delete;

private:
    SoundCache();
    ~SoundCache();
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace audio
