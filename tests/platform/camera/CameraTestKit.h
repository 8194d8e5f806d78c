#pragma once
// What the camera tests share: the tests' Qt application and bounded wait, and a
// recorder of a camera's events in the order they ran.

#include "platform/camera/RVCamera.h"
#include "tests/support/QtTestEnv.h"
#include "tests/support/WaitUntil.h"

#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace camtest
{

using testenv::App;
using testenv::WaitUntil;

// The first base of a fixture whose members need the application.
struct WithApp {
    WithApp() { App(); }
};

struct Recorder {
    std::vector<std::string> Events; // UI-thread events, in order
    std::vector<int> EndStatus;
    std::atomic<int> Frames { 0 };
    std::atomic<int> FramesOffUiThread { 0 };
    std::atomic<int> LastWidth { 0 };
    std::atomic<int> LastHeight { 0 };
    std::atomic<bool> EventOffUiThread { false };

    void Attach(TRVCamera& camera)
    {
        auto onUi = [this] {
            if (QThread::currentThread() != App().thread())
                EventOffUiThread = true;
        };
        camera.OnVideoStart = [this, onUi](QObject*) {
            onUi();
            Events.push_back("VideoStart");
        };
        camera.OnStartVideoStream = [this, onUi](QObject*) {
            onUi();
            Events.push_back("StartVideoStream");
        };
        camera.OnEndVideoStream = [this, onUi](QObject*, int status) {
            onUi();
            Events.push_back("EndVideoStream");
            EndStatus.push_back(status);
        };
        camera.OnGetImage = [this](QObject*, TRVMBitmap* img) {
            if (QThread::currentThread() != App().thread())
                ++FramesOffUiThread;
            LastWidth = img->Width();
            LastHeight = img->Height();
            ++Frames;
        };
    }
    // Forgets what was recorded and listens to the camera again.
    void Reset(TRVCamera& camera)
    {
        Events.clear();
        EndStatus.clear();
        Frames = 0;
        FramesOffUiThread = 0;
        LastWidth = 0;
        LastHeight = 0;
        EventOffUiThread = false;
        Attach(camera);
    }
    bool Ended() const { return !EndStatus.empty(); }
};

// A camera set up for tests: short bounds so a broken source ends quickly.
inline void ShortBounds(TRVCamera& camera)
{
    // Generous: a loaded machine (or a sanitizer build) must never turn a live loopback
    // camera into a time-out. Tests of dead sources set short bounds of their own.
    camera.ConnectTimeout = std::chrono::milliseconds(20000);
    camera.ReadTimeout = std::chrono::milliseconds(10000);
    camera.StillImageInterval = std::chrono::milliseconds(30);
    camera.ReconnectPauses.clear();
}

// The threads of this process.
int ThreadCount();

} // namespace camtest

namespace camtest
{

// A child program started with fork and exec (no shell), its standard input and
// output on pipes. Qt's process class starts children in a way the thread checker
// cannot follow, so the tests use this.
class Child
{
public:
    Child(const std::vector<std::string>& argv);
    ~Child(); // closes its input, waits a bounded time, then kills it
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    bool Started() const { return FPid > 0; }
    // One line of its output, or false when none came within the time.
    bool ReadLine(std::string& line, std::chrono::milliseconds limit);
    // Waits for its end; its exit code, or -1 when it did not end within the time.
    int Wait(std::chrono::milliseconds limit);

private:
    int FPid = -1;
    int FIn = -1;
    int FOut = -1;
    int FStatus = -1;
    std::string FBuffer;
};

} // namespace camtest
