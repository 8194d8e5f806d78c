/*
 * Implements the audio test helpers. MakeSound runs ffmpeg to build input files, DiskOutput sends
 * SDL output to a file and moves the mixer's hold forward, and Listen and ListenTo read that file
 * back as runs of equal stereo frames. FakePlayer puts a logging shell script alone on PATH, and
 * StartsNow and Starts parse its log. Both classes change process-wide environment variables in
 * their constructors. FakePlayer restores PATH on destruction, while DiskOutput closes the mixer,
 * clears the hold and switches SDL to the dummy driver.
 */
#include "tests/platform/audio/AudioTestSupport.h"

#include "platform/audio/Mixer.h"

#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

// The child gets the current environment, including any PATH a test has replaced.
extern char** environ;

namespace audiotest
{

using namespace std::chrono_literals;

namespace
{

// Found before any test replaces PATH with a fake player's folder.
const QString ffmpegProgram = [] {
    // Runs during static initialisation, before any test replaces PATH; if no ffmpeg is found, the
    // fixed path is used.
    const QString found = QStandardPaths::findExecutable("ffmpeg");
    return found.isEmpty() ? QString("/usr/bin/ffmpeg") : found;
}();

} // namespace

// posix_spawn rather than QProcess: a fork in a process that already runs audio
// threads is refused under ThreadSanitizer.
bool MakeSound(const QString& out, const QString& lavfiSource, const QStringList& outputOptions)
{
    QStringList args { ffmpegProgram, "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
        lavfiSource };
    args << outputOptions << out;
    // bytes owns the encoded strings that argv points into, so it must outlive the spawn call.
    std::vector<QByteArray> bytes;
    for (const QString& a : args)
        bytes.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    argv.reserve(bytes.size() + 1);
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so argv[0] must be a full path.
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    // Polls every 10 ms for at most 6000 rounds, about 60 s. After that the child is killed and
    // reaped so no zombie is left.
    for (int i = 0; i < 6000; ++i) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        // Success also needs the output file to exist.
        if (done == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0 && QFile::exists(out);
        if (done < 0)
            return false;
        QThread::msleep(10);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return false;
}

bool MakeLevelWav(const QString& out, double seconds, double level)
{
    // Both channels get the same expression; level 0.1 for 2 seconds gives
    // "aevalsrc=0.1|0.1:s=44100:d=2".
    const QString source = QString("aevalsrc=%1|%1:s=44100:d=%2").arg(level).arg(seconds);
    return MakeSound(out, source, { "-c:a", "pcm_s16le", "-ac", "2", "-ar", "44100" });
}

int16_t LevelSample(double level)
{
    // Scales by 32768 and rounds to nearest: level 0.1 gives lrint(3276.8) = 3277.
    return static_cast<int16_t>(std::lrint(level * 32768.0));
}

std::vector<Segment> Listen(const std::vector<int16_t>& s)
{
    std::vector<Segment> runs;
    // Steps one stereo frame, two samples, at a time; an odd last sample is ignored.
    for (size_t i = 0; i + 1 < s.size(); i += 2) {
        if (s[i] != s[i + 1]) {
            runs.push_back({ INT16_MIN, 1 }); // the channels differ: never expected
            continue;
        }
        // Equal consecutive frames merge: samples 5,5,5,5,0,0 give {5,2} and {0,1}.
        if (!runs.empty() && runs.back().value == s[i])
            ++runs.back().frames;
        else
            runs.push_back({ s[i], 1 });
    }
    return runs;
}

Heard ListenTo(const QString& renderedFile)
{
    Heard heard;
    heard.then = Listen(ReadRendered(renderedFile));
    // Only a leading run of exact zeros counts as silence; it moves out of then into
    // silenceBefore.
    if (!heard.then.empty() && heard.then.front().value == 0) {
        heard.silenceBefore = heard.then.front().frames;
        heard.then.erase(heard.then.begin());
    }
    return heard;
}

std::vector<int16_t> ReadRendered(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    // A trailing odd byte is dropped by the integer division, and the samples are copied as raw
    // bytes in host byte order.
    std::vector<int16_t> samples(static_cast<size_t>(bytes.size()) / sizeof(int16_t));
    memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(int16_t));
    return samples;
}

DiskOutput::DiskOutput(const QString& file)
{
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(file));
    qputenv("SDL_DISKAUDIODELAY", "0");
    // Holding at frame 0 keeps the mixer from rendering anything until RenderTo moves the hold.
    audio::Mixer::Instance().HoldOutputAt(0);
}

DiskOutput::~DiskOutput()
{
    audio::Mixer::Instance().Close();
    // The hold is cleared only after the output is closed, and later tests get the dummy driver.
    audio::Mixer::Instance().HoldOutputAt(std::nullopt);
    qputenv("SDL_AUDIODRIVER", "dummy");
}

bool DiskOutput::RenderTo(uint64_t frame)
{
    audio::Mixer& m = audio::Mixer::Instance();
    m.HoldOutputAt(frame);
    // Waits up to 20 s and also requires exactly `frame` frames, so rendering past the hold counts
    // as failure.
    return m.WaitForRendered(frame, 20s) && m.RenderedFrames() == frame;
}

bool DiskOutput::RenderMore(uint64_t frames)
{
    // The target is counted from the frames rendered so far.
    return RenderTo(audio::Mixer::Instance().RenderedFrames() + frames);
}

// log_ can be built from dir_ here because dir_ is declared first and is constructed first.
FakePlayer::FakePlayer(const QString& name)
    : log_(dir_.filePath("starts.log"))
    , oldPath_(qgetenv("PATH"))
{
    const QString script = dir_.filePath(name);
    QFile f(script);
    if (f.open(QIODevice::WriteOnly)) {
        // The script appends its pid, one line per argument and a "---" terminator to the log,
        // then replaces itself with sleep so the process stays alive.
        f.write(QString("#!/bin/sh\n"
                        "{ echo \"$$\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; echo ---; } >> '%1'\n"
                        "exec /bin/sleep 30\n")
                    .arg(log_)
                    .toUtf8());
        f.close();
        // The owner must be able to execute the file for it to run from PATH.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // PATH becomes this folder alone, so no real player can be found.
    qputenv("PATH", QFile::encodeName(dir_.path()));
}

FakePlayer::~FakePlayer()
{
    qputenv("PATH", oldPath_);
}

std::vector<QStringList> FakePlayer::StartsNow() const
{
    std::vector<QStringList> starts;
    QFile f(log_);
    if (!f.open(QIODevice::ReadOnly))
        return starts;
    QStringList current;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line == "---") {
            starts.push_back(current);
            current.clear();
        } else if (!line.isEmpty() || !current.isEmpty()) {
            current << QString::fromUtf8(line);
        }
    }
    return starts;
}

std::vector<QStringList> FakePlayer::Starts(int starts) const
{
    // Polls every 10 ms for up to 1000 rounds, about 10 s, then returns whatever is logged,
    // possibly fewer starts.
    for (int i = 0; i < 1000; ++i) {
        auto s = StartsNow();
        if (static_cast<int>(s.size()) >= starts)
            return s;
        QThread::msleep(10);
    }
    return StartsNow();
}

bool ProcessExists(qint64 pid)
{
    // Signal 0 only checks existence; any error other than ESRCH, such as EPERM, means the process
    // exists.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

} // namespace audiotest
