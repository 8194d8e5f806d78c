/*
 * Tests the BASS-style calls over the audio mixer by opening the output on SDL's dummy driver,
 * making streams from a generated constant-level WAV, and playing, stopping or freeing them.
 * Results are checked through the mixer's stream count and, where a DiskOutput captures what is
 * rendered, through the runs of equal sample values heard in the raw file. SetUp writes the
 * quarter-second WAV into a temporary directory, and TearDown closes the output so each test
 * starts with it closed. Rendering advances only when a test asks for a number of frames, and
 * tests that listen first wait for the sound cache to finish decoding.
 */
#include "platform/audio/Bass.h"
#include "platform/audio/Decoder.h"
#include "platform/audio/Mixer.h"
#include "platform/audio/SoundCache.h"
#include "platform/audio/SoundTail.h"
#include "tests/platform/audio/AudioTestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{

using namespace std::chrono_literals;
using audiotest::DiskOutput;
using audiotest::Segment;

class Bass : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The dummy driver lets BASS_Init succeed without audio hardware; it must be set before
        // any Init in the test.
        qputenv("SDL_AUDIODRIVER", "dummy");
        // A quarter second at 44100 Hz is the 11025 frames that later tests use as the sound's
        // length.
        ASSERT_TRUE(audiotest::MakeLevelWav(sound, 0.25));
    }
    // Its result is ignored because most tests have already freed the output; the call matters
    // when an assertion ended a test early.
    void TearDown() override { BASS_Free(); }

    // Streams auto-free by default; passing 0 as flags gives a stream that stays held until
    // BASS_StreamFree or BASS_Free.
    HSTREAM create(const QString& file, uint32_t flags = BASS_STREAM_AUTOFREE)
    {
        // The path goes in as UTF-16 with BASS_UNICODE; offset 0 and length 0 ask for the whole
        // file, since a nonzero offset is refused in a test below.
        return BASS_StreamCreateFile(false, file.utf16(), 0, 0, BASS_UNICODE | flags);
    }
    static audio::Mixer& mixer() { return audio::Mixer::Instance(); }
    // Waits up to 20 s for the sound cache; a timeout returns false and fails the caller's ASSERT.
    static bool decoded() { return audio::SoundCache::Instance().WaitUntilDecoded(20s); }

    // Declared before the two paths so it is constructed first, because their initialisers call
    // dir.filePath.
    QTemporaryDir dir;
    QString sound = dir.filePath("level.wav");
    QString rendered = dir.filePath("out.raw");
};

// None of these handles was ever created and no output is open, so each call reports failure or a
// zero handle.
TEST_F(Bass, CallsWithoutAnOpenOutputFailQuietly)
{
    EXPECT_TRUE(BASS_Free() == false);
    EXPECT_EQ(create(sound), 0u);
    EXPECT_FALSE(BASS_ChannelPlay(1, false));
    EXPECT_FALSE(BASS_ChannelStop(0));
    EXPECT_FALSE(BASS_StreamFree(12345));
    EXPECT_FALSE(BASS_Free());
}

// A failed Init leaves the output closed, so no stream can be made after it.
TEST_F(Bass, InitFailsWithoutAUsableDriverAndTwice)
{
    qputenv("SDL_AUDIODRIVER", "no-such-driver");
    EXPECT_FALSE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    EXPECT_EQ(create(sound), 0u);
    qputenv("SDL_AUDIODRIVER", "dummy");
    // With a usable driver, a rate of 48000 is still refused while 44100 is accepted.
    EXPECT_FALSE(BASS_Init(-1, 48000, 0, nullptr, nullptr));
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    // A second Init while open fails, and Free then succeeds exactly once.
    EXPECT_FALSE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    EXPECT_TRUE(BASS_Free());
}

// A text file named .wav, a missing file, a directory, a nonzero offset and the in-memory flag
// each yield 0; a UTF-8 path without BASS_UNICODE works.
TEST_F(Bass, StreamsOnlyForWholeFilesThatDecode)
{
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    const QString text = dir.filePath("readme.wav");
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not audio\n");
    f.close();
    EXPECT_EQ(create(text), 0u);
    EXPECT_EQ(create(dir.filePath("missing.wav")), 0u);
    EXPECT_EQ(create(dir.path()), 0u);
    EXPECT_EQ(BASS_StreamCreateFile(false, sound.utf16(), 10, 0, BASS_UNICODE), 0u);
    EXPECT_EQ(BASS_StreamCreateFile(true, sound.utf16(), 0, 0, BASS_UNICODE), 0u);
    const QByteArray utf8 = sound.toUtf8();
    const HSTREAM a = BASS_StreamCreateFile(false, utf8.constData(), 0, 0, 0);
    const HSTREAM b = create(sound);
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, 0u);
    // Two streams of one file get distinct handles and both are counted by the mixer.
    EXPECT_NE(a, b);
    EXPECT_EQ(mixer().StreamCount(), 2u);
}

// Play without restart never rewinds; an auto-free stream is gone once played out,
// and freeing it then is a quiet no.
TEST_F(Bass, PlayedOutStreamFreesItself)
{
    DiskOutput out(rendered);
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    const HSTREAM h = create(sound);
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(decoded());
    // 4410 frames is 0.1 s, so the level must start no earlier than that.
    ASSERT_TRUE(DiskOutput::RenderTo(4410)); // created, not yet playing: silence
    ASSERT_TRUE(BASS_ChannelPlay(h, false));
    ASSERT_TRUE(DiskOutput::RenderMore(2205));
    // Playing again without restart does not rewind, so the level lasts exactly the sound's 11025
    // frames instead of restarting partway.
    ASSERT_TRUE(BASS_ChannelPlay(h, false));
    const uint64_t length = 11025; // 0.25 s
    // The extra 4096 frames run past the sound's end so the stream is played out and frees itself.
    ASSERT_TRUE(DiskOutput::RenderMore(length + 4096));
    EXPECT_EQ(mixer().StreamCount(), 0u);
    EXPECT_FALSE(BASS_ChannelStop(h));
    EXPECT_FALSE(BASS_StreamFree(h));
    BASS_Free();

    const auto heard = audiotest::ListenTo(rendered);
    EXPECT_GE(heard.silenceBefore, 4410u);
    ASSERT_EQ(heard.then.size(), 2u);
    EXPECT_EQ(heard.then[0], (Segment { audiotest::LevelSample(), length }));
    EXPECT_EQ(heard.then[1].value, 0);
}

// One held stream and two auto-free ones play together; the render stops at 5000 frames, before
// the 11025-frame sound ends.
TEST_F(Bass, FreeSilencesEverythingAtOnce)
{
    DiskOutput out(rendered);
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    const HSTREAM kept = create(sound, 0);
    for (HSTREAM h : { kept, create(sound), create(sound) })
        ASSERT_TRUE(BASS_ChannelPlay(h, false));
    ASSERT_TRUE(decoded());
    ASSERT_TRUE(DiskOutput::RenderTo(5000));
    EXPECT_TRUE(BASS_Free());
    EXPECT_EQ(mixer().StreamCount(), 0u);
    // Free also released the held stream, so freeing its handle afterwards fails.
    EXPECT_FALSE(BASS_StreamFree(kept));
    EXPECT_FALSE(BASS_Free());

    // Three copies summed up to the free, then silence.
    const auto heard = audiotest::ListenTo(rendered);
    ASSERT_EQ(heard.then.size(), 2u);
    // The three equal levels add up, so the sample is three times the level, cast back to int16_t.
    EXPECT_EQ(heard.then[0], (Segment { int16_t(3 * audiotest::LevelSample()), 5000 }));
    EXPECT_EQ(heard.then[1].value, 0);

    // Opened again, the output holds nothing of them.
    const QString again = dir.filePath("again.raw");
    DiskOutput out2(again);
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    // A full sound's length plus margin is rendered after reopening, and only silence may be
    // heard.
    ASSERT_TRUE(DiskOutput::RenderTo(11025 + 4096));
    BASS_Free();
    const auto after = audiotest::ListenTo(again);
    EXPECT_GE(after.silenceBefore, 11025u);
    EXPECT_TRUE(after.then.empty());
}

TEST_F(Bass, StopSilencesAStreamThatStaysHeldUntilFreed)
{
    qputenv("SDL_AUDIODRIVER", "dummy");
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    const HSTREAM kept = create(sound, 0);
    const HSTREAM autoFree = create(sound);
    ASSERT_TRUE(BASS_ChannelPlay(kept, false));
    ASSERT_TRUE(BASS_ChannelPlay(autoFree, false));
    // Stopping an auto-free stream removes it, which leaves only the held one counted and makes
    // the later StreamFree on it fail.
    EXPECT_TRUE(BASS_ChannelStop(kept));
    EXPECT_TRUE(BASS_ChannelStop(autoFree));
    EXPECT_EQ(mixer().StreamCount(), 1u);
    EXPECT_FALSE(BASS_StreamFree(autoFree));
    EXPECT_TRUE(BASS_StreamFree(kept));
    EXPECT_EQ(mixer().StreamCount(), 0u);
}

// However often a sound is started, the copies held stay bounded.
TEST_F(Bass, CopiesHeldAreBounded)
{
    qputenv("SDL_AUDIODRIVER", "dummy");
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    // Every play still returns true past the bound, yet the mixer holds no more than MaxStreams;
    // nothing is rendered, so no copy ends on its own.
    for (size_t i = 0; i < audio::Mixer::MaxStreams + 10; ++i)
        ASSERT_TRUE(BASS_ChannelPlay(create(sound), false));
    EXPECT_EQ(mixer().StreamCount(), audio::Mixer::MaxStreams);
}

// A file replaced on disk is decoded again, not served from the cache.
TEST_F(Bass, AChangedFileIsDecodedAgain)
{
    DiskOutput out(rendered);
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    ASSERT_TRUE(BASS_ChannelPlay(create(sound), false));
    ASSERT_TRUE(decoded());
    ASSERT_TRUE(DiskOutput::RenderTo(11025 + 4096));
    // The file is rewritten as 0.1 s (4410 frames) at another level, so a cached copy would show
    // up as 11025 more frames of the first level.
    ASSERT_TRUE(audiotest::MakeLevelWav(sound, 0.1, 0.2));
    ASSERT_TRUE(BASS_ChannelPlay(create(sound), false));
    ASSERT_TRUE(decoded());
    ASSERT_TRUE(DiskOutput::RenderMore(4410 + 4096));
    BASS_Free();

    std::vector<Segment> heard;
    // Silent runs are dropped so only the two sounding runs are compared.
    for (const Segment& r : audiotest::Listen(audiotest::ReadRendered(rendered)))
        if (r.value != 0)
            heard.push_back(r);
    EXPECT_EQ(heard,
        (std::vector<Segment> { { audiotest::LevelSample(0.1), 11025 }, { audiotest::LevelSample(0.2), 4410 } }));
}

// A long file: a copy plays from its first block before the rest is decoded, each copy
// starts at its own place, only the head stays decoded in memory, and each copy's own
// decoder carries it on seamlessly after the head to the file's end.
TEST_F(Bass, CopiesOfALongSoundStartAtOnceAndPlayThroughWithOnlyTheHeadHeld)
{
    using audio::Sound;
    const QString longSound = dir.filePath("long.wav");
    // Three ring lengths plus an odd 1234 frames past the head make the tail decoder refill its
    // ring several times and end partway through one.
    constexpr uint64_t length = Sound::HeadFrames + 3 * audio::SoundTail::RingFrames + 1234;
    ASSERT_TRUE(audiotest::MakeLevelWav(longSound, double(length) / audio::OutputRate));
    DiskOutput out(rendered);
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    ASSERT_TRUE(BASS_ChannelPlay(create(longSound), false));
    // Only one block is rendered before waiting for decoding: the copy must already be playing
    // from its first block.
    ASSERT_TRUE(DiskOutput::RenderTo(Sound::BlockFrames));
    ASSERT_TRUE(decoded());
    const auto held = audio::SoundCache::Instance().Get(QFile::encodeName(longSound).toStdString());
    ASSERT_TRUE(held);
    // The cache keeps just HeadFrames of this file, and its state marks that the file runs on past
    // them.
    EXPECT_EQ(held->Frames.load(), Sound::HeadFrames);
    EXPECT_EQ(held->State.load(), Sound::Extent::Longer);

    constexpr uint64_t second = 4410;
    ASSERT_TRUE(DiskOutput::RenderTo(second));
    ASSERT_TRUE(BASS_ChannelPlay(create(longSound), false));
    // Steps of half a ring, each waiting until the tails are fed, keep the ring from running dry
    // between renders; the loop ends 4096 frames after the second copy's end.
    for (uint64_t at = second; at < length + second + 4096; at += audio::SoundTail::RingFrames / 2) {
        ASSERT_TRUE(audio::WaitUntilTailsFed(20s));
        ASSERT_TRUE(DiskOutput::RenderTo(at));
    }
    ASSERT_TRUE(DiskOutput::RenderTo(length + second + 4096));
    EXPECT_EQ(mixer().StreamCount(), 0u);
    BASS_Free();

    const auto heard = audiotest::ListenTo(rendered);
    const int16_t level = audiotest::LevelSample();
    ASSERT_EQ(heard.then.size(), 4u);
    // The first copy plays alone for 4410 frames, then both sum until the first ends at length,
    // then the second plays its last 4410 frames alone.
    EXPECT_EQ(heard.then[0], (Segment { level, second }));
    EXPECT_EQ(heard.then[1].value, int16_t(2 * level));
    // (The file's length is its duration in whole frames, give or take one.)
    EXPECT_NEAR(double(heard.then[1].frames), double(length - second), 1.0);
    EXPECT_EQ(heard.then[2], (Segment { level, second }));
    EXPECT_EQ(heard.then[3].value, 0);
}

// While nothing plays the device sleeps (its thread gone); a copy wakes it.
TEST_F(Bass, TheOutputSleepsWhileNothingPlays)
{
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    mixer().SetIdleGrace(50ms);
    // Polls at most 400 times 25 ms, ten seconds, for the device to stop.
    auto sleeping = [] {
        for (int i = 0; i < 400 && mixer().DeviceRunning(); ++i)
            std::this_thread::sleep_for(25ms);
        return !mixer().DeviceRunning();
    };
    EXPECT_TRUE(sleeping()) << "the device runs with nothing to play";
    ASSERT_TRUE(BASS_ChannelPlay(create(sound), false));
    EXPECT_TRUE(mixer().DeviceRunning());
    const uint64_t from = mixer().RenderedFrames();
    // 11025 frames is the whole sound, so the woken device must have played it through.
    EXPECT_TRUE(mixer().WaitForRendered(from + 11025, 20s)) << "the woken device plays nothing";
    EXPECT_TRUE(sleeping()) << "the device runs on after the sound has ended";
    EXPECT_EQ(mixer().StreamCount(), 0u);
    mixer().SetIdleGrace(2s);
}

} // namespace
