// Plays a 15 fps MJPEG stream from a loopback server and prints the CPU seconds that the
// camera component spends per second of stream (its worker thread decoding to BGRA and
// raising OnGetImage, plus the UI thread painting the view), beside the CPU seconds of
// `ffmpeg -i URL -f null -` decoding the same stream for the same time.
//
// usage: bench_camera [--seconds N] [--soak SECONDS]
//   --soak plays 1280x720 for that long and prints the resident memory every 10 s.

#include "platform/camera/RVCamView.h"
#include "platform/camera/RVCamera.h"
#include "tests/support/SceneServer.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

extern char** environ;

namespace
{

double ThreadCpu()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

long RssKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return 0;
}

// Runs the event loop for the time without spinning, so its CPU is the view's.
void Pump(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

struct ComponentFigures {
    double CpuPerSecond = 0;
    int Frames = 0;
};

// Worker CPU is read on the worker itself, between the first and the last frame.
ComponentFigures RunComponent(const std::string& url, double seconds, bool soak)
{
    TRVCamera camera;
    TRVCamView view;
    view.resize(960, 540);
    view.show();
    view.SetVideoSource(&camera);
    std::atomic<int> frames { 0 };
    std::atomic<double> workerStart { -1 };
    std::atomic<double> workerLast { 0 };
    camera.OnGetImage = [&](QObject*, TRVMBitmap*) {
        const double now = ThreadCpu();
        if (frames++ == 0)
            workerStart = now;
        workerLast = now;
    };
    camera.URL = QString::fromStdString(url);
    camera.PlayVideoStream();
    while (frames == 0)
        Pump(0.01);
    const int firstFrames = frames;
    const double uiStart = ThreadCpu();
    const auto wallStart = std::chrono::steady_clock::now();
    if (soak) {
        for (double t = 0; t < seconds; t += 10) {
            Pump(10);
            std::printf("  after %4.0f s: %ld KiB resident, %d frames\n", t + 10, RssKiB(), frames.load());
            std::fflush(stdout);
        }
    } else {
        Pump(seconds);
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const double ui = ThreadCpu() - uiStart;
    const double worker = workerLast - workerStart;
    camera.Abort();
    camera.WaitForVideo();
    return { (worker + ui) / wall, frames - firstFrames };
}

double RunFfmpeg(const std::string& url, double seconds)
{
    const std::string duration = std::to_string(seconds);
    const char* args[] = { "ffmpeg", "-nostdin", "-v", "error", "-i", url.c_str(), "-t", duration.c_str(), "-f", "null",
        "-", nullptr };
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, const_cast<char**>(args), environ) != 0)
        return -1;
    int status = 0;
    rusage usage {};
    const auto start = std::chrono::steady_clock::now();
    if (wait4(pid, &status, 0, &usage) < 0)
        return -1;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    return wall > 0 ? cpu / std::min(wall, seconds + 0.5) : -1;
}

} // namespace

int main(int argc, char** argv)
{
    double seconds = 8;
    double soak = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::atof(argv[i + 1]);
        else if (std::strcmp(argv[i], "--soak") == 0)
            soak = std::atof(argv[i + 1]);
    }
    if (!getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    const int sizes[][2] = { { 640, 480 }, { 1280, 720 }, { 1920, 1080 } };
    if (soak > 0) {
        skerrow::test::SceneServer server;
        skerrow::test::Scene scene;
        scene.Width = 1280;
        scene.Height = 720;
        scene.Fps = 15;
        scene.Textured = true;
        server.SetScene(scene);
        server.Start();
        std::printf("soak: 1280x720 at 15 fps for %.0f s\n", soak);
        RunComponent(server.Url(), soak, true);
        return 0;
    }
    std::printf("%-10s %18s %18s %8s\n", "size", "component cpu s/s", "ffmpeg cpu s/s", "frames");
    for (const auto& size : sizes) {
        skerrow::test::SceneServer server;
        skerrow::test::Scene scene;
        scene.Width = size[0];
        scene.Height = size[1];
        scene.Fps = 15;
        scene.Textured = true;
        scene.SquareSize = size[1] / 4;
        server.SetScene(scene);
        server.Start();
        const ComponentFigures component = RunComponent(server.Url(), seconds, false);
        const double floor = RunFfmpeg(server.Url(), seconds);
        std::printf("%4dx%-5d %18.3f %18.3f %8d\n", size[0], size[1], component.CpuPerSecond, floor, component.Frames);
        std::fflush(stdout);
    }
    return 0;
}
