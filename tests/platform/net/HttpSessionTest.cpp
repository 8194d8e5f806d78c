// The GETs the camera makes: one connection for one session's pictures, and no transfer
// at all when libcurl refuses a restriction it was given.

#include "platform/net/HttpSession.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{

// Answers every GET with "picture" and notes the client's port of each request.
class PortServer
{
public:
    PortServer()
    {
        FServer.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
            const std::lock_guard lock(FMutex);
            FPorts.push_back(req.remote_port);
            res.set_content("picture", "image/jpeg");
        });
        FPort = FServer.bind_to_any_port("127.0.0.1");
        if (FPort <= 0)
            throw std::runtime_error("the test server could not listen");
        FThread = std::thread([this] { FServer.listen_after_bind(); });
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!FServer.is_running() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~PortServer()
    {
        FServer.stop();
        FThread.join();
    }
    PortServer(const PortServer&) = delete;
    PortServer& operator=(const PortServer&) = delete;

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(FPort) + "/still.jpg"; }
    std::vector<int> Ports() const
    {
        const std::lock_guard lock(FMutex);
        return FPorts;
    }

private:
    httplib::Server FServer;
    std::thread FThread;
    int FPort = -1;
    mutable std::mutex FMutex;
    std::vector<int> FPorts;
};

net::TGetRequest Picture(const std::string& url)
{
    net::TGetRequest request;
    request.Url = url;
    request.Timeout = std::chrono::seconds(10);
    request.MaxBody = 1024;
    return request;
}

TEST(HttpSession, PicturesOfOneSessionShareOneConnection)
{
    PortServer server;
    net::THttpSession session([] { return false; });
    for (int i = 0; i < 3; ++i) {
        const net::TGetResult got = session.Get(Picture(server.Url()));
        ASSERT_EQ(got.End, net::TGetEnd::Done) << got.Error;
        EXPECT_EQ(got.Status, 200);
        EXPECT_EQ(std::string(session.Body().begin(), session.Body().end()), "picture");
    }
    const std::vector<int> ports = server.Ports();
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[1], ports[0]);
    EXPECT_EQ(ports[2], ports[0]);
}

TEST(HttpSession, RefusedRestrictionRunsNoTransfer)
{
    PortServer server;
    net::THttpSession session([] { return false; });
    net::TGetRequest request = Picture(server.Url());
    request.Protocols = "http,nonesuch";
    const net::TGetResult got = session.Get(request);
    EXPECT_EQ(got.End, net::TGetEnd::Refused);
    EXPECT_NE(got.Error.find("PROTOCOLS_STR"), std::string::npos) << got.Error;
    EXPECT_TRUE(server.Ports().empty());

    // The session is still good for the next picture.
    EXPECT_EQ(session.Get(Picture(server.Url())).End, net::TGetEnd::Done);
}

} // namespace
