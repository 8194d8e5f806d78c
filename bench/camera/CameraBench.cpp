// Plays a 15 fps MJPEG stream from a loopback server and prints the CPU seconds that the
// camera component spends per second of stream (its worker thread decoding to BGRA,
// raising OnGetImage and making the view's picture, plus the UI thread painting the view),
// beside `ffmpeg -threads 1 -i URL -pix_fmt bgra -f null -` decoding the same stream at the
// same time: the floor. Both are read from /proc over one wall-clock window.
//
// usage: bench_camera [--seconds N] [--soak SECONDS]
//   --soak plays 1280x720 for that long and prints the resident memory every 10 s.

#include "platform/camera/RVCamView.h"
#include "platform/camera/RVCamera.h"
#include "tests/support/SceneServer.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

extern char** environ;

namespace
{

double Ticks(const std::string& stat)
{
    std::ifstream in(stat);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 1; i <= 13 && fields >> field; ++i) {
        if (i >= 12)
            ticks += std::atof(field.c_str());
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::string Comm(const std::string& task)
{
    std::ifstream in(task + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// The component's threads: the UI thread, the stream's worker and Qt's painting pool,
// not the loopback server's.
double ComponentCpu()
{
    double total = 0;
    const std::string self = "/proc/self/task/";
    const std::string main = std::to_string(getpid());
    for (const auto& entry : std::filesystem::directory_iterator(self)) {
        const std::string task = entry.path().string();
        const std::string name = Comm(task);
        if (entry.path().filename() == main || name == "camera-stream" || name.rfind("Thread (pooled)", 0) == 0)
            total += Ticks(task + "/stat");
    }
    return total;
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

struct Figures {
    double Component = 0;
    double Ffmpeg = -1;
    int Frames = 0;
};

pid_t StartFfmpeg(const std::string& url)
{
    const char* args[] = { "ffmpeg", "-nostdin", "-v", "error", "-threads", "1", "-i", url.c_str(), "-pix_fmt", "bgra",
        "-f", "null", "-", nullptr };
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, const_cast<char**>(args), environ) != 0)
        return -1;
    return pid;
}

Figures Run(const std::string& url, double seconds, bool soak)
{
    TRVCamera camera;
    TRVCamView view;
    view.resize(960, 540);
    view.show();
    view.SetVideoSource(&camera);
    std::atomic<int> frames { 0 };
    camera.OnGetImage = [&](QObject*, TRVMBitmap*) { ++frames; };
    camera.URL = QString::fromStdString(url);
    camera.PlayVideoStream();
    while (frames == 0)
        Pump(0.01);
    const pid_t ffmpeg = soak ? -1 : StartFfmpeg(url);
    const std::string ffmpegStat = "/proc/" + std::to_string(ffmpeg) + "/stat";
    Pump(2); // both past their start
    const int firstFrames = frames;
    const double component0 = ComponentCpu();
    const double ffmpeg0 = ffmpeg > 0 ? Ticks(ffmpegStat) : 0;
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
    Figures figures;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    figures.Component = (ComponentCpu() - component0) / wall;
    if (ffmpeg > 0) {
        figures.Ffmpeg = (Ticks(ffmpegStat) - ffmpeg0) / wall;
        kill(ffmpeg, SIGTERM);
        int status = 0;
        waitpid(ffmpeg, &status, 0);
    }
    figures.Frames = frames - firstFrames;
    camera.Abort();
    camera.WaitForVideo();
    return figures;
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
        setenv("QT_QPA_PLATFORM", "offscreen", 1); // NOLINT(concurrency-mt-unsafe): no thread runs yet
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
        Run(server.Url(), soak, true);
        return 0;
    }
    std::printf("%-10s %18s %22s %8s %8s\n", "size", "component cpu s/s", "ffmpeg -> BGRA cpu s/s", "ratio", "frames");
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
        const Figures f = Run(server.Url(), seconds, false);
        std::printf("%4dx%-5d %18.3f %22.3f %7.2fx %8d\n", size[0], size[1], f.Component, f.Ffmpeg,
            f.Ffmpeg > 0 ? f.Component / f.Ffmpeg : 0.0, f.Frames);
        std::fflush(stdout);
    }
    return 0;
}
