/*
 * Keeps one decoded sound per file path in a list ordered by last use, and notices when a file
 * changes on disk by comparing its device, inode, size and nanosecond modification time. Get
 * decodes the first block on the caller's thread and hands the decoder to a thread of its own,
 * which decodes the rest of the head and then sets the sound's State. A counter and a condition
 * variable, both under the mutex, let WaitUntilDecoded block until every head thread has finished.
 * trim runs after each new entry and keeps the four most recent entries plus any whose head is
 * still decoding.
 */
#include "platform/audio/SoundCache.h"

#include "platform/audio/Decoder.h"

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <list>
#include <mutex>
#include <stop_token>
#include <thread>

namespace audio
{

namespace
{

// Sounds kept beyond those still playing; alarm sounds are few and short.
constexpr size_t KeptSounds = 4;

// All four fields are compared together: the same path with any one of them changed counts as a
// new file.
struct Identity {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    int64_t mtimeNs = 0;
    bool operator==(const Identity&) const = default;
};

bool identify(const std::string& path, Identity& id)
{
    struct stat st {
    };
    // A missing path and a path that is not a regular file (a directory or a device) both make Get
    // return nullptr without touching the cache.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // The modification time is folded into nanoseconds, so 10 s plus 5 ns becomes 10000000005.
    id = { st.st_dev, st.st_ino, st.st_size, int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec };
    return true;
}

} // namespace

// Copies block by block, because a run of frames may cross a block boundary: at = 4000 with 200
// frames takes 96 frames from block 0 (4000 to 4095), then 104 frames from block 1 starting at its
// offset 0.
void Sound::AddTo(int32_t* sum, size_t at, size_t frames) const
{
    while (frames > 0) {
        const size_t offset = at % BlockFrames;
        const size_t n = std::min(frames, BlockFrames - offset);
        // Samples are interleaved, so a frame offset inside a block is multiplied by
        // OutputChannels to get a sample offset.
        const int16_t* from = Blocks[at / BlockFrames].get() + offset * OutputChannels;
        for (size_t i = 0; i < n * OutputChannels; ++i)
            sum[i] += from[i];
        sum += n * OutputChannels;
        at += n;
        frames -= n;
    }
}

struct SoundCache::Impl {
    struct Entry {
        std::string path;
        Identity id;
        std::shared_ptr<Sound> sound; // null: the file is not decodable audio
        // Destroying the entry destroys this jthread, which asks the head thread to stop and waits
        // for it, so erasing an entry can block until its decoding ends.
        std::jthread worker;
    };

    std::mutex mutex;
    std::condition_variable decoded;
    // The number of head threads that have not finished yet, read and written only with the mutex
    // held.
    int decoding = 0;
    std::list<Entry> entries; // most recently used first

    void startDecoding(Entry& e, std::unique_ptr<Decoder> decoder)
    {
        {
            std::lock_guard lock(mutex);
            // The count goes up before the thread exists, so a WaitUntilDecoded called right after
            // Get cannot see zero too early.
            ++decoding;
        }
        // The thread holds its own reference to the sound and owns the decoder until it ends.
        e.worker = std::jthread([this, sound = e.sound, dec = std::move(decoder)](const std::stop_token& stop) {
            decodeHead(*sound, *dec, stop);
            std::lock_guard lock(mutex);
            // The decrement and the notification happen under the mutex, so a waiter cannot check
            // the count between them and miss the wake-up.
            --decoding;
            decoded.notify_all();
        });
    }

    // Decodes and publishes the next block of the head; false at the end of the file.
    static bool decodeBlock(Sound& sound, Decoder& dec, size_t block)
    {
        // With stereo output, one block holds 4096 × 2 = 8192 samples.
        constexpr size_t blockSamples = Sound::BlockFrames * OutputChannels;
        std::vector<int16_t>& pending = dec.Samples;
        // Decodes until a whole block is pending or the decoder runs dry; samples beyond the block
        // stay in dec.Samples for the next call.
        while (pending.size() < blockSamples && dec.DecodeMore()) { }
        const size_t n = std::min(pending.size(), blockSamples);
        // Nothing left to decode: the block stays unallocated and Frames does not move.
        if (n == 0)
            return false;
        // Always allocated at full size and zero-filled, so a short last block is padded with
        // silence up to BlockFrames.
        sound.Blocks[block] = std::make_unique<int16_t[]>(blockSamples);
        std::copy_n(pending.begin(), n, sound.Blocks[block].get());
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(n));
        // The release store publishes the block's samples before the frames count, pairing with
        // the acquire loads on the mixing side.
        sound.Frames.fetch_add(n / OutputChannels, std::memory_order_release);
        // A block that comes out short means the file ended inside it.
        return n == blockSamples;
    }

    // The rest of the head, after the first block.
    static void decodeHead(Sound& sound, Decoder& dec, const std::stop_token& stop)
    {
        size_t block = 1;
        // Get decoded block 0; Frames equals BlockFrames only when that block was full, otherwise
        // the file already ended (or held no samples at all).
        bool more = sound.Frames.load(std::memory_order_relaxed) == Sound::BlockFrames;
        // A stop request from the entry's destructor ends the loop early, and the sound is then
        // marked Whole.
        while (more && block < Sound::HeadBlocks && !stop.stop_requested())
            more = decodeBlock(sound, dec, block++);
        // Whatever follows the head is decoded again by each copy that gets that far.
        const bool longer
            = more && block == Sound::HeadBlocks && (!dec.Samples.empty() || dec.DecodeMore() || !dec.Samples.empty());
        // Longer only when all 108 blocks came out full and at least one more sample exists:
        // leftover samples are checked first, then one more decode, then the samples again. A file
        // of exactly HeadFrames frames leaves nothing pending and DecodeMore fails, so it counts
        // as Whole.
        sound.State.store(longer ? Sound::Extent::Longer : Sound::Extent::Whole, std::memory_order_release);
    }

    // Walks from the most recent entry. The first four are kept whatever their state; after those,
    // an entry whose head is still decoding is kept and counted, and any other is erased. Entries
    // for undecodable files hold no sound and count towards the four.
    void trim()
    {
        size_t kept = 0;
        for (auto it = entries.begin(); it != entries.end();) {
            const bool busy = it->sound && it->sound->State.load(std::memory_order_acquire) == Sound::Extent::Decoding;
            if (kept < KeptSounds || busy) {
                ++kept;
                ++it;
            } else {
                it = entries.erase(it);
            }
        }
    }
};

SoundCache::SoundCache()
    : d(std::make_unique<Impl>())
{
}

// The entries' threads are asked to stop and joined by their own destructors.
SoundCache::~SoundCache() = default;

// Built on first use and destroyed at process exit, which stops and joins every head thread still
// running.
SoundCache& SoundCache::Instance()
{
    static SoundCache cache;
    return cache;
}

std::shared_ptr<const Sound> SoundCache::Get(const std::string& path)
{
    Identity id;
    // An unreadable or non-regular path returns nullptr and leaves the cache as it was.
    if (!identify(path, id))
        return nullptr;
    auto& entries = d->entries;
    // A linear search by path; the list is kept short by trim.
    auto found = std::find_if(entries.begin(), entries.end(), [&](const Impl::Entry& e) { return e.path == path; });
    // Same path and same identity: the entry moves to the front and its sound comes back as it is,
    // perhaps still decoding, or null for a file already found undecodable, which is then not
    // opened again.
    if (found != entries.end() && found->id == id) {
        entries.splice(entries.begin(), entries, found);
        return entries.front().sound;
    }
    // The file changed on disk: the old entry goes and its head thread is stopped and joined
    // first.
    if (found != entries.end())
        entries.erase(found);

    Impl::Entry entry;
    entry.path = path;
    entry.id = id;
    std::unique_ptr<Decoder> decoder;
    try {
        decoder = std::make_unique<Decoder>(path);
    } catch (const DecodeError&) {
        decoder.reset();
    }
    // Inserted before decoding starts; list nodes never move, so the reference e stays valid while
    // the thread starts.
    entries.push_front(std::move(entry));
    Impl::Entry& e = entries.front();
    if (decoder) {
        e.sound = std::make_shared<Sound>();
        e.sound->Path = path;
        // The first block is there before the call returns, so a copy starts at once.
        Impl::decodeBlock(*e.sound, *decoder, 0);
        d->startDecoding(e, std::move(decoder));
    }
    // The new entry is at the front, so trim always keeps it.
    d->trim();
    return e.sound;
}

bool SoundCache::WaitUntilDecoded(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(d->mutex);
    // The predicate is checked before any wait, so with nothing decoding this returns true at
    // once.
    return d->decoded.wait_for(lock, timeout, [&] { return d->decoding == 0; });
}

} // namespace audio
