#include "platform/audio/SoundCache.h"

#include "platform/audio/Decoder.h"

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <list>
#include <mutex>
#include <stop_token>
#include <thread>

namespace audio {

namespace {

// Sounds kept beyond those still playing; alarm sounds are few and short.
constexpr size_t KeptSounds = 4;

struct Identity {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    int64_t mtimeNs = 0;
    bool operator==(const Identity&) const = default;
};

bool identify(const std::string& path, Identity& id)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    id = {st.st_dev, st.st_ino, st.st_size, int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    return true;
}

} // namespace

struct SoundCache::Impl {
    struct Entry {
        std::string path;
        Identity id;
        std::shared_ptr<Sound> sound; // null: the file is not decodable audio
        std::jthread worker;
    };

    std::mutex mutex;
    std::condition_variable decoded;
    int decoding = 0;
    std::list<Entry> entries; // most recently used first

    void startDecoding(Entry& e, std::unique_ptr<Decoder> decoder)
    {
        {
            std::lock_guard lock(mutex);
            ++decoding;
        }
        e.worker = std::jthread([this, sound = e.sound, dec = std::move(decoder)](const std::stop_token& stop) {
            while (!stop.stop_requested() && dec->DecodeMore()) {
            }
            sound->Samples = std::move(dec->Samples);
            sound->Ready.store(true, std::memory_order_release);
            std::lock_guard lock(mutex);
            --decoding;
            decoded.notify_all();
        });
    }

    void trim()
    {
        size_t kept = 0;
        for (auto it = entries.begin(); it != entries.end();) {
            const bool busy = it->sound && (!it->sound->Ready.load(std::memory_order_acquire));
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

SoundCache& SoundCache::Instance()
{
    static SoundCache cache;
    return cache;
}

std::shared_ptr<const Sound> SoundCache::Get(const std::string& path)
{
    Identity id;
    if (!identify(path, id))
        return nullptr;
    auto& entries = d->entries;
    auto found = std::find_if(entries.begin(), entries.end(), [&](const Impl::Entry& e) { return e.path == path; });
    if (found != entries.end() && found->id == id) {
        entries.splice(entries.begin(), entries, found);
        return entries.front().sound;
    }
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
    entries.push_front(std::move(entry));
    Impl::Entry& e = entries.front();
    if (decoder) {
        e.sound = std::make_shared<Sound>();
        d->startDecoding(e, std::move(decoder));
    }
    d->trim();
    return e.sound;
}

bool SoundCache::WaitUntilDecoded(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(d->mutex);
    return d->decoded.wait_for(lock, timeout, [&] { return d->decoding == 0; });
}

} // namespace audio
