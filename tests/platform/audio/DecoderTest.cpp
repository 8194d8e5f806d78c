#include "platform/audio/Decoder.h"
#include "tests/platform/audio/AudioTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace
{

double rms(const std::vector<int16_t>& s)
{
    double sum = 0;
    for (int16_t v : s)
        sum += double(v) * v;
    return s.empty() ? 0 : std::sqrt(sum / s.size()) / 32768.0;
}

// Every format of the sound picker, made from a half-second mono 22050 Hz tone, so the
// resampling and the upmix to stereo are exercised too. (No encoder for MPEG layer I is
// at hand, so .mp1 is left out.)
TEST(Decoder, DecodesEveryPickerFormatToStereo44100)
{
    struct Case {
        const char* name;
        QStringList options;
    };
    const Case cases[] = {
        { "tone.wav", {} },
        { "tone.mp3", { "-c:a", "libmp3lame" } },
        { "tone.mp2", { "-c:a", "mp2" } },
        { "tone.aiff", {} },
        { "tone.ogg", { "-c:a", "libvorbis" } },
        { "tone.m4a", { "-c:a", "aac" } },
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        const QString file = dir.filePath(c.name);
        ASSERT_TRUE(audiotest::MakeSound(file, "sine=frequency=440:sample_rate=22050:duration=0.5", c.options))
            << c.name;
        const std::vector<int16_t> s = audio::DecodeFile(QFile::encodeName(file).toStdString());
        const double seconds = double(s.size()) / audio::OutputChannels / audio::OutputRate;
        // Codecs add a little padding; a wrong rate would be off by half or double.
        EXPECT_NEAR(seconds, 0.5, 0.06) << c.name;
        // ffmpeg's sine source has amplitude 1/8: RMS 0.088 in each channel.
        EXPECT_NEAR(rms(s), 0.125 / std::sqrt(2.0), 0.02) << c.name;
        ASSERT_GE(s.size(), 2u);
        EXPECT_EQ(s[s.size() / 2 & ~size_t(1)], s[(s.size() / 2 & ~size_t(1)) + 1])
            << c.name << ": mono is on both sides";
    }
}

TEST(Decoder, RefusesWhatIsNotPlayableAudio)
{
    QTemporaryDir dir;
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return QFile::encodeName(f.fileName()).toStdString();
    };
    const QString picture = dir.filePath("picture.png");
    ASSERT_TRUE(audiotest::MakeSound(picture, "color=c=red:s=16x16:d=0.04", { "-frames:v", "1" }));
    const std::string files[] = {
        write("notes.mp3", "These are not the sounds you are looking for.\n"),
        write("empty.wav", ""),
        write("header-only.wav", QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16)),
        QFile::encodeName(picture).toStdString(),
        QFile::encodeName(dir.filePath("missing.wav")).toStdString(),
    };
    for (const std::string& f : files)
        EXPECT_THROW(audio::DecodeFile(f), audio::DecodeError) << f;
}

// A name is a file name, never an FFmpeg protocol or option.
TEST(Decoder, ANameThatLooksLikeAProtocolIsAFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    ASSERT_TRUE(audiotest::MakeLevelWav(dir.filePath("level.wav"), 0.1));
    ASSERT_TRUE(QFile::rename(dir.filePath("level.wav"), dir.filePath("pipe:0")));
    EXPECT_FALSE(audio::DecodeFile("pipe:0").empty());
}

} // namespace
