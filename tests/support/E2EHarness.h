#pragma once
// The real program on a real display: its own Xvfb, its own data folder, the test
// camera as a separate process on 127.0.0.1, the sound rendered to a file, and the
// program driven and read through its command seam (app/CommandSeam.h). Every wait is
// bounded and every process is stopped by the object that started it. The bounds grow
// by a factor for slow builds: SKERROW_E2E_TIME_SCALE, by default that of the build
// (larger under the sanitizers). A sanitizer report or a crash of the program fails
// the test that ran it.

#include "tests/support/WaitUntil.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace e2e
{

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A bound of the tests stretched by the run's time scale.
std::chrono::milliseconds Scaled(std::chrono::milliseconds limit);

// testenv::WaitUntil with the bound scaled.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s)
{
    return testenv::WaitUntil(done, Scaled(limit));
}

// A child program started with fork and exec (no shell), its output into a log file.
class Process
{
public:
    // fd3, when given, becomes the child's descriptor 3.
    Process(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& log,
        int fd3 = -1);
    ~Process() { Stop(); }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    int Pid() const { return FPid; }
    bool Running();
    // Its exit status (128 + signal when killed), or -1 when it did not end in time.
    int Wait(std::chrono::milliseconds limit);
    void Signal(int signal);
    // SIGTERM, a bounded wait, then SIGKILL; the exit status.
    int Stop();

private:
    int FPid = -1;
    int FStatus = -1;
};

// Xvfb on a display number of its own choosing.
class Display
{
public:
    Display();
    ~Display();
    const std::string& Name() const { return FName; }
    // The whole screen, saved as PNG under path and returned.
    QImage Screenshot(const std::string& path) const;

private:
    std::string FName;
    std::string FDir;
    std::unique_ptr<Process> FServer;
};

// skerrow-scene-server in its own process, so that a test can kill it like a camera
// that loses power.
class SceneCamera
{
public:
    // port 0: a free port. The process is started by the constructor.
    explicit SceneCamera(const std::string& log, int port = 0);
    ~SceneCamera();
    int Port() const { return FPort; }
    std::string Url() const { return FUrl; }
    // GET /control?query; true when the server answered 200.
    bool Control(const std::string& query) const;
    void Kill(); // SIGKILL: the connections drop as they do when a camera dies

private:
    std::unique_ptr<Process> FProcess;
    int FPort = 0;
    std::string FUrl;
};

// A data folder, home, desktop and per-user folder for one run, removed at the end.
class Folders
{
public:
    Folders();
    ~Folders();
    std::string Root;
    std::string Program() const { return Root + "/program"; }
    std::string Desktop() const { return Root + "/desktop"; }
};

using State = std::map<std::string, std::string>;
std::vector<std::string> SplitTabs(const std::string& text);
// A key's value in a state; empty when the state has no such key.
std::string Value(const State& s, const std::string& key);
// Whether the state's windows line names a visible window of that title.
bool HasWindow(const State& s, const std::string& title);

// One run of the program.
class Program
{
public:
    // extraEnv ("NAME=value") adds to the run's environment or replaces a variable of it.
    Program(const Display& display, const Folders& folders, const std::string& name,
        const std::vector<std::string>& extraEnv = {});
    // Closes the window through "Exit" when it still runs, then stops it; fails the
    // test when the log holds a sanitizer report or the program died of a signal of its own.
    ~Program();
    bool Running() { return FProcess->Running(); }
    int Wait(std::chrono::milliseconds limit) { return FProcess->Wait(limit); }
    void Signal(int signal);
    // Hands one line to the seam once the previous one was taken.
    void Command(const std::string& line);
    // The window's state, or an empty map when the program did not answer in time.
    State Query();
    // Waits until pred holds for the state; the last state read.
    State WaitForState(const std::function<bool(const State&)>& pred, std::chrono::milliseconds limit);
    State WaitForStatus(const std::string& status, std::chrono::milliseconds limit);
    std::string SoundFile() const { return FSound; }
    std::string Log() const;

private:
    // Ended with a failure: the seam has nobody left to answer (unless a restarted
    // instance took it over, which only follows a clean end).
    bool Failed();

    std::string FName;
    std::string FDir;
    std::string FCommand;
    std::string FStateFile;
    std::string FSound;
    std::string FLog;
    int FQueries = 0;
    int FSignalled = 0;
    std::unique_ptr<Process> FProcess;
};

// The camera view's rectangle in a state ("view=x,y,w,h").
QRect ViewRect(const State& state);

// Red outline pixels (pure red as the view's pen draws it) inside a rectangle.
struct RedPixels {
    int Count = 0;
    QRect Bounds;
};
RedPixels FindRed(const QImage& image, const QRect& area);

// The mono level of the interleaved 16-bit stereo samples SDL's disk driver wrote.
struct SoundTrack {
    std::vector<int16_t> Samples;
    static SoundTrack Read(const std::string& path);
    size_t Frames() const { return Samples.size() / 2; }
    // The first and last frame at or after from whose level exceeds a small floor; -1 when none.
    long FirstLoud(size_t from = 0) const;
    long LastLoud(size_t from = 0) const;
};
inline constexpr int SoundRate = 44100;
// The frames the program's sound output has written so far.
size_t SoundFrames(const Program& p);
// Waits until the sound output has run on by this much stream time: the disk driver
// writes in real time, so this is the program's own clock, not the test's. False when
// it stalled.
bool WaitSoundTime(const Program& p, std::chrono::milliseconds span);

// A WAV file of a tone (16-bit stereo at 44100 Hz).
void WriteTone(const std::string& path, std::chrono::milliseconds length);

// A JPEG file decoded to RGB; a null image when it is not a whole picture.
QImage DecodeJpeg(const std::string& path);

// Folder for the screenshots of a test, printed once.
std::string ShotPath(const std::string& name);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

} // namespace e2e
