// skerrow-scene-server: a test camera on 127.0.0.1 for trying the program by hand.
// Moves of the scene go through http://127.0.0.1:PORT/control?x=..&y=..&size=..&w=..&h=..&fps=..

#include "tests/support/SceneServer.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace
{

volatile std::sig_atomic_t gStop = 0;

void Usage()
{
    std::fprintf(stderr, "usage: skerrow-scene-server [--port N] [--size WxH] [--fps N]\n");
}

} // namespace

int main(int argc, char** argv)
{
    int port = 0;
    skerrow::test::Scene scene;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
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
    while (!gStop)
        pause();
    server.Stop();
    return 0;
}
