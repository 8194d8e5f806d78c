/*
 * Gives the program's audio-library style C calls on top of its own mixer and sound cache.
 * BASS_Init opens the single mixer, BASS_StreamCreateFile turns a file name into a cached decoded
 * sound held by a new mixer stream, and the channel calls pass handles on to the mixer. Streams
 * can only be created after BASS_Init has succeeded.
 */
#include "platform/audio/Bass.h"

#include "platform/audio/Decoder.h"
#include "platform/audio/Mixer.h"
#include "platform/audio/SoundCache.h"

#include <QFile>
#include <QString>

#include <string>

namespace
{

// Converts the caller's name to the local file-name encoding: UTF-16 when BASS_UNICODE is set,
// UTF-8 otherwise.
std::string localPath(const void* file, uint32_t flags)
{
    if (flags & BASS_UNICODE)
        return QFile::encodeName(QString::fromUtf16(static_cast<const char16_t*>(file))).toStdString();
    return QFile::encodeName(QString::fromUtf8(static_cast<const char*>(file))).toStdString();
}

} // namespace

bool BASS_Init(int device, uint32_t freq, uint32_t /*flags*/, void* /*win*/, const void* /*clsid*/)
{
    // Only device -1 at the mixer's own rate is accepted; a request for 48000 Hz returns false
    // without opening anything.
    if (device != -1 || freq != static_cast<uint32_t>(audio::OutputRate))
        return false;
    return audio::Mixer::Instance().Open();
}

HSTREAM BASS_StreamCreateFile(bool mem, const void* file, uint64_t offset, uint64_t length, uint32_t flags)
{
    audio::Mixer& mixer = audio::Mixer::Instance();
    // Memory sources and byte ranges are refused; only a whole named file is loaded.
    if (mem || !file || offset != 0 || length != 0 || !mixer.IsOpen())
        return 0;
    const std::string path = localPath(file, flags);
    if (path.empty())
        return 0;
    auto sound = audio::SoundCache::Instance().Get(path);
    if (!sound)
        return 0;
    // AddStream gives 0 if the output has closed since the check above, and the caller sees that
    // as failure.
    return mixer.AddStream(std::move(sound), (flags & BASS_STREAM_AUTOFREE) != 0);
}

bool BASS_ChannelPlay(uint32_t handle, bool restart)
{
    return audio::Mixer::Instance().Play(handle, restart);
}

bool BASS_ChannelStop(uint32_t handle)
{
    return audio::Mixer::Instance().Stop(handle);
}

bool BASS_StreamFree(HSTREAM handle)
{
    return audio::Mixer::Instance().Remove(handle);
}

bool BASS_Free()
{
    audio::Mixer& mixer = audio::Mixer::Instance();
    // The result tells whether the output was open beforehand; Close runs either way.
    const bool wasOpen = mixer.IsOpen();
    mixer.Close();
    return wasOpen;
}
