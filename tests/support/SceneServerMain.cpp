// skerrow-scene-server: a test camera on 127.0.0.1 for trying the program by hand.
// Changes of the scene go through http://127.0.0.1:PORT/control?x=..&y=..&size=..&w=..&h=..&fps=..
// &shade=..&bg=..&wobble=.. ; --demo alternates a still scene and a moving square by itself.

#include "tests/support/SceneServer.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace
{

volatile std::sig_atomic_t gStop = 0;

void Usage()
{
    std::fprintf(stderr, "usage: skerrow-scene-server [--port N] [--size WxH] [--fps N] [--textured] [--demo]\n");
}

} // namespace

int main(int argc, char** argv)
{
    int port = 0;
    bool demo = false;
    skerrow::test::Scene scene;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--textured") {
            scene.Textured = true;
            continue;
        }
        if (arg == "--demo") {
            demo = true;
            continue;
        }
        if (arg == "--port" && value) {
            port = std::atoi(value);
        } else if (arg == "--fps" && value) {
            scene.Fps = std::atoi(value);
        } else if (arg == "--size" && value && std::sscanf(value, "%dx%d", &scene.Width, &scene.Height) == 2) {
        } else {
            Usage();
            return 2;
        }
        ++i;
    }
    if (port < 0 || port > 65535 || scene.Width < 1 || scene.Height < 1 || scene.Fps < 1) {
        Usage();
        return 2;
    }
    if (demo) {
        // A square large enough to outline several cells at once.
        scene.SquareSize = scene.Height * 2 / 5;
        scene.SquareX = scene.Width / 5;
        scene.SquareY = scene.Height / 4;
    }
    std::signal(SIGINT, [](int) { gStop = 1; });
    std::signal(SIGTERM, [](int) { gStop = 1; });
    skerrow::test::SceneServer server;
    server.SetScene(scene);
    try {
        server.Start(port);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "skerrow-scene-server: %s\n", e.what());
        return 1;
    }
    std::printf("%s\n", server.Url().c_str());
    std::fflush(stdout);
    // Demo: four seconds still, four seconds of a square jumping to and fro, again and again.
    const auto start = std::chrono::steady_clock::now();
    bool moving = false;
    while (!gStop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!demo)
            continue;
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
        const bool nowMoving = seconds.count() % 8 >= 4;
        if (nowMoving != moving) {
            moving = nowMoving;
            skerrow::test::Scene s = server.GetScene();
            s.Wobble = moving ? s.Width / 5 : 0;
            server.SetScene(s);
        }
    }
    server.Stop();
    return 0;
}
