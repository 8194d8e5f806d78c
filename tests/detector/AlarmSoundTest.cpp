#include "detector/AlarmSound.h"
#include "platform/audio/Mixer.h"
#include "platform/audio/SoundCache.h"
#include "platform/audio/SystemSound.h"
#include "tests/platform/audio/AudioTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

namespace
{

using namespace std::chrono_literals;
using audiotest::DiskOutput;
using audiotest::Segment;

constexpr uint64_t Tick = 4410; // 100 ms of output

// The window's side of the alarm sound, opened up for the test.
class Alarm : public TAlarmSound
{
public:
    using TAlarmSound::Channel;
    using TAlarmSound::FreeAudio;
    using TAlarmSound::InitAudio;
    using TAlarmSound::PlayAlarmSound;
};

class AlarmSound : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        qputenv("SDL_AUDIODRIVER", "dummy");
    }
    void TearDown() override
    {
        alarm.FreeAudio();
        audio::StopSystemSound();
    }
    QString makeSound(const QString& name, double seconds)
    {
        QString file = dir.filePath(name);
        EXPECT_TRUE(audiotest::MakeLevelWav(file, seconds));
        return file;
    }
    static size_t held() { return audio::Mixer::Instance().StreamCount(); }
    static bool decoded() { return audio::SoundCache::Instance().WaitUntilDecoded(20s); }

    QTemporaryDir dir;
    Alarm alarm;
    const int16_t L = audiotest::LevelSample();
};

// Three ticks of a detection with a half-second sound: silence before, one more copy
// every 100 ms summed over the others, each playing to its end, then silence again,
// and no stream left once the last copy has ended.
TEST_F(AlarmSound, EveryTickAddsACopyThatPlaysToItsEnd)
{
    const QString sound = makeSound("alarm.wav", 0.5);
    const QString out = dir.filePath("out.raw");
    DiskOutput disk(out);
    ASSERT_TRUE(alarm.InitAudio());
    EXPECT_EQ(alarm.Channel, 0u);
    ASSERT_TRUE(DiskOutput::RenderTo(Tick));
    uint32_t last = 0;
    for (int tick = 0; tick < 3; ++tick) {
        alarm.PlayAlarmSound(sound);
        ASSERT_NE(alarm.Channel, 0u);
        EXPECT_NE(alarm.Channel, last);
        last = alarm.Channel;
        ASSERT_TRUE(decoded());
        ASSERT_TRUE(DiskOutput::RenderMore(Tick));
    }
    EXPECT_EQ(held(), 3u);
    ASSERT_TRUE(DiskOutput::RenderMore(22050 + 4096));
    EXPECT_EQ(held(), 0u);
    EXPECT_EQ(alarm.Channel, last);
    alarm.FreeAudio();
    EXPECT_EQ(alarm.Channel, 0u);

    const auto heard = audiotest::ListenTo(out);
    EXPECT_GE(heard.silenceBefore, Tick);
    const std::vector<Segment> expected { { L, Tick }, { int16_t(2 * L), Tick }, { int16_t(3 * L), 22050 - 2 * Tick },
        { int16_t(2 * L), Tick }, { L, Tick } };
    ASSERT_EQ(heard.then.size(), 6u);
    EXPECT_EQ(std::vector<Segment>(heard.then.begin(), heard.then.begin() + 5), expected);
    EXPECT_EQ(heard.then[5].value, 0);
}

// A detection that lasts long: the copies held follow the sound's length, not the time.
TEST_F(AlarmSound, CopiesHeldStayBoundedThroughALongAlarm)
{
    const QString sound = makeSound("alarm.wav", 0.2);
    DiskOutput disk(dir.filePath("out.raw"));
    ASSERT_TRUE(alarm.InitAudio());
    size_t most = 0;
    for (int tick = 0; tick < 300; ++tick) {
        alarm.PlayAlarmSound(sound);
        ASSERT_TRUE(decoded());
        most = std::max(most, held());
        ASSERT_TRUE(DiskOutput::RenderMore(Tick));
    }
    EXPECT_EQ(most, 2u);
}

// Unticking "Play Sound:" frees and reopens the output: every copy falls silent at once;
// a later tick plays again.
TEST_F(AlarmSound, ReopeningTheOutputSilencesAllCopies)
{
    const QString sound = makeSound("alarm.wav", 0.5);
    const QString first = dir.filePath("first.raw");
    DiskOutput disk(first);
    ASSERT_TRUE(alarm.InitAudio());
    alarm.PlayAlarmSound(sound);
    ASSERT_TRUE(decoded());
    ASSERT_TRUE(DiskOutput::RenderTo(Tick));
    alarm.PlayAlarmSound(sound);
    ASSERT_TRUE(DiskOutput::RenderMore(Tick));

    const QString second = dir.filePath("second.raw");
    alarm.FreeAudio();
    qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(second));
    audio::Mixer::Instance().HoldOutputAt(0);
    EXPECT_TRUE(alarm.InitAudio());
    EXPECT_EQ(alarm.Channel, 0u);
    EXPECT_EQ(held(), 0u);
    ASSERT_TRUE(DiskOutput::RenderTo(Tick));
    alarm.PlayAlarmSound(sound);
    ASSERT_TRUE(DiskOutput::RenderMore(22050 + 4096));
    alarm.FreeAudio();

    const auto before = audiotest::ListenTo(first);
    ASSERT_EQ(before.then.size(), 3u);
    EXPECT_EQ(before.then[0], (Segment { L, Tick }));
    EXPECT_EQ(before.then[1], (Segment { int16_t(2 * L), Tick }));
    EXPECT_EQ(before.then[2].value, 0);
    const auto after = audiotest::ListenTo(second);
    EXPECT_GE(after.silenceBefore, Tick);
    ASSERT_EQ(after.then.size(), 2u);
    EXPECT_EQ(after.then[0], (Segment { L, 22050 }));
    EXPECT_EQ(after.then[1].value, 0);
}

// No file under the name: nothing plays, nothing goes to the system player, and the
// last stream stays named.
TEST_F(AlarmSound, AMissingFileIsSilence)
{
    audiotest::FakePlayer player;
    const QString sound = makeSound("alarm.wav", 0.5);
    ASSERT_TRUE(alarm.InitAudio());
    alarm.PlayAlarmSound(sound);
    const uint32_t playing = alarm.Channel;
    ASSERT_NE(playing, 0u);
    ASSERT_TRUE(QFile::remove(sound));
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.wav"));
    const QString names[] = { sound, QString(), dir.filePath("folder.wav"), dir.filePath("never.wav") };
    for (const QString& name : names) {
        alarm.PlayAlarmSound(name);
        EXPECT_EQ(alarm.Channel, playing) << name.toStdString();
    }
    EXPECT_EQ(held(), 1u);
    EXPECT_TRUE(player.StartsNow().empty());
}

// A file the output cannot decode goes to the system player, which plays one sound
// at a time: each call cuts off the one before.
TEST_F(AlarmSound, AFileThatIsNotAudioGoesToTheSystemPlayer)
{
    audiotest::FakePlayer player;
    ASSERT_TRUE(alarm.InitAudio());
    alarm.PlayAlarmSound(makeSound("alarm.wav", 0.5));
    ASSERT_NE(alarm.Channel, 0u);
    const QString notAudio = dir.filePath("-notes.mp3");
    QFile f(notAudio);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Remember to buy milk.\n");
    f.close();

    alarm.PlayAlarmSound(notAudio);
    EXPECT_EQ(alarm.Channel, 0u);
    auto starts = player.Starts(1);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].mid(1), (QStringList { "--", notAudio }));
    const qint64 firstPid = starts[0].value(0).toLongLong();
    EXPECT_TRUE(audiotest::ProcessExists(firstPid));

    alarm.PlayAlarmSound(notAudio);
    starts = player.Starts(2);
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[1].mid(1), (QStringList { "--", notAudio }));
    EXPECT_FALSE(audiotest::ProcessExists(firstPid));
}

// An output that could not start sends every sound to the system player ("aplay" when
// there is no "paplay"); freeing it is harmless.
TEST_F(AlarmSound, WithoutOutputEverySoundGoesToTheSystemPlayer)
{
    audiotest::FakePlayer player("aplay");
    const QString sound = makeSound("alarm.wav", 0.5);
    qputenv("SDL_AUDIODRIVER", "no-such-driver");
    EXPECT_FALSE(alarm.InitAudio());
    alarm.PlayAlarmSound(sound);
    EXPECT_EQ(alarm.Channel, 0u);
    const auto starts = player.Starts(1);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].mid(1), (QStringList { "--", sound }));
    alarm.FreeAudio();
    alarm.FreeAudio();
    EXPECT_EQ(alarm.Channel, 0u);
}

TEST_F(AlarmSound, FreeAudioIsHarmlessAtAnyTime)
{
    alarm.FreeAudio();
    ASSERT_TRUE(alarm.InitAudio());
    alarm.FreeAudio();
    alarm.FreeAudio();
    ASSERT_TRUE(alarm.InitAudio());
    alarm.PlayAlarmSound(makeSound("alarm.wav", 0.05));
    ASSERT_NE(alarm.Channel, 0u);
    alarm.FreeAudio();
    EXPECT_EQ(alarm.Channel, 0u);
    EXPECT_EQ(held(), 0u);
}

} // namespace
