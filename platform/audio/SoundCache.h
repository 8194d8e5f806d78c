#pragma once
// Decoded sounds, one per file, kept so that starting a sound again costs one file
// status check. A new file is opened and checked on the caller's thread; its head (the
// first HeadFrames) is decoded once on a thread of its own and published block by block,
// so a copy starts playing at once while the rest is still being decoded. A longer file
// keeps only its head here: each copy decodes what follows on its own (SoundTail), so the
// decoded memory held per file stays bounded however long the file is.

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace audio
{

struct Sound {
    static constexpr size_t BlockFrames = 4096;
    static constexpr size_t HeadBlocks = 108; // about ten seconds
    static constexpr size_t HeadFrames = BlockFrames * HeadBlocks;

    enum class Extent {
        Decoding, // the head is still being decoded
        Whole, // the file ends within the head, at Frames
        Longer, // the file goes on after the head
    };

    std::string Path;
    // Stereo blocks of BlockFrames frames; a block is written before Frames moves past it.
    std::array<std::unique_ptr<int16_t[]>, HeadBlocks> Blocks;
    std::atomic<size_t> Frames { 0 };
    // Set after the last move of Frames.
    std::atomic<Extent> State { Extent::Decoding };

    // Adds frames [at, at + frames) of the head into sum (interleaved stereo); they must
    // be below Frames.
    void AddTo(int32_t* sum, size_t at, size_t frames) const;
};

class SoundCache
{
public:
    static SoundCache& Instance();

    // The sound of the file, possibly still decoding; nullptr when the file cannot
    // be opened or holds no audio FFmpeg can decode. A file that changed on disk
    // (size, time or identity) is decoded again.
    std::shared_ptr<const Sound> Get(const std::string& path);

    // Waits until no head is being decoded; false when the timeout passed first.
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
