// The camera search by make against cameras on 127.0.0.1 that answer as each make would.

#include "platform/camera/CameraSearch.h"
#include "platform/camera/RVCamera.h"
#include "tests/platform/camera/CameraTestKit.h"
#include "tests/support/SceneServer.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace camtest;
using skerrow::test::AuthKind;
using skerrow::test::SceneServer;
using skerrow::test::SilentPort;

namespace
{

const std::string kUser = "admin";
// The colon, space and @ in this password have meaning in URLs and in Basic credentials.
const std::string kPassword = "p@ss:w rd";

// A port on 127.0.0.1 that nothing listens on.
int RefusedPort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Binding to port 0 makes the kernel pick a free port, which getsockname then reads back.
    [[maybe_unused]] const int bound = ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(s);
    // The socket closes without ever listening, so connecting to this port is refused.
    return ntohs(address.sin_port);
}

std::vector<std::string> PathsOf(TRVCameraTypes makes)
{
    std::vector<std::string> paths;
    // Keeps the order of ProbePathsFor so tests can compare it with a server's request log.
    for (const auto& p : ProbePathsFor(makes))
        paths.push_back(p.Path);
    return paths;
}

// WithApp comes first so the application exists before Camera is built.
class CameraSearch : public WithApp, public ::testing::Test
{
protected:
    void SetUp() override
    {
        ShortBounds(Camera);
        Camera.CameraHost = "127.0.0.1";
        // Records, inside the end event, the status and whether Searching already reads false. It
        // then runs AfterSearch so a test can act from within the event.
        Camera.OnSearchComplete = [this](QObject* sender, int status) {
            SearchingInEvent.push_back(Camera.Searching());
            Statuses.push_back(status);
            EXPECT_EQ(sender, &Camera);
            if (AfterSearch)
                AfterSearch(status);
        };
    }

    // Starts a search and runs the event loop until it has ended; its status, or -1.
    int Search(TRVCameraTypes makes)
    {
        Statuses.clear();
        // A stale URL, which starting the search must clear, as checked just below.
        Camera.URL = "http://127.0.0.1/stale";
        Camera.SearchCamera(makes);
        EXPECT_TRUE(Camera.Searching());
        EXPECT_TRUE(Camera.URL.isEmpty());
        // Returns -1 when no end event came within WaitUntil's bound.
        if (!WaitUntil([&] { return !Statuses.empty(); }))
            return -1;
        EXPECT_FALSE(Camera.Searching());
        // The flag saved inside the event shows that Searching was already false while the end
        // event ran.
        EXPECT_FALSE(SearchingInEvent.back());
        // The thread ends just after its end event has run.
        EXPECT_TRUE(WaitUntil([&] { return !Camera.IsSearchCamera(); }));
        return Statuses.back();
    }

    TRVCamera Camera;
    std::vector<int> Statuses;
    std::vector<bool> SearchingInEvent;
    std::function<void(int)> AfterSearch;
};

TEST_F(CameraSearch, FindsEachMakeOnItsPathsWithAndWithoutALogin)
{
    struct Case {
        const char* Path;
        bool Still;
        AuthKind Auth;
        TRVCameraTypes Searched;
    };
    // Searched is 0 for every make, or a set of makes whose probe paths include Path.
    const Case cases[] = {
        { "/mjpg/video.mjpg", false, AuthKind::None, 0 },
        { "/axis-cgi/jpg/image.cgi", true, AuthKind::Basic, rvctAxis },
        { "/nphMotionJpeg?Resolution=640x480&Quality=Standard", false, AuthKind::Digest, rvctPanasonic },
        { "/SnapshotJPEG?Resolution=640x480", true, AuthKind::None, 0 },
        { "/videostream.cgi?user=&pwd=", false, AuthKind::Basic, 0 },
        { "/cgi-bin/CGIProxy.fcgi?cmd=snapPicture2", true, AuthKind::Digest, rvctFoscam | rvctDLink },
        { "/video.cgi", false, AuthKind::Digest, 0 },
        { "/image.jpg", true, AuthKind::Basic, rvctDLink },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        SceneServer server;
        if (c.Still)
            server.ServeStillAt(c.Path);
        else
            server.ServeStreamAt(c.Path);
        server.SetAuth(c.Auth, kUser, kPassword);
        server.Start();
        Camera.CameraPort = static_cast<uint16_t>(server.Port());
        Camera.UserName = c.Auth == AuthKind::None ? QString() : QString::fromStdString(kUser);
        Camera.UserPassword = c.Auth == AuthKind::None ? QString() : QString::fromStdString(kPassword);
        ASSERT_EQ(Search(c.Searched), rvsrFound);
        EXPECT_EQ(Camera.URL.toStdString(), server.Url(c.Path));
        // The login goes into the requests' authorization and never into the found URL.
        EXPECT_FALSE(Camera.URL.contains(QString::fromStdString(kUser)));
        // The served path was the last request, so the search stops probing once it finds a
        // camera.
        EXPECT_EQ(server.Requests().back(), c.Path);
        if (c.Auth != AuthKind::None) {
            EXPECT_FALSE(server.LastAuthorization().empty());
        }
    }
}

TEST_F(CameraSearch, WrongOrMissingLoginIsNotFound)
{
    for (const AuthKind auth : { AuthKind::Basic, AuthKind::Digest }) {
        for (const char* password : { "wrong", "" }) {
            SCOPED_TRACE(password);
            SceneServer server;
            server.ServeStreamAt("/axis-cgi/mjpg/video.cgi");
            server.SetAuth(auth, kUser, kPassword);
            server.Start();
            Camera.CameraPort = static_cast<uint16_t>(server.Port());
            // The empty-password case sends no user name either.
            Camera.UserName = *password ? QString::fromStdString(kUser) : QString();
            Camera.UserPassword = password;
            EXPECT_EQ(Search(rvctAxis), rvsrNotFound);
            EXPECT_TRUE(Camera.URL.isEmpty());
        }
    }
}

TEST_F(CameraSearch, ProbesOnlyTheWellKnownPathsOfTheGivenMakes)
{
    SceneServer nothing; // 404 on every path
    nothing.Start();
    Camera.CameraPort = static_cast<uint16_t>(nothing.Port());
    EXPECT_EQ(Search(0), rvsrNotFound);
    // With no makes given, the search requests exactly the paths of all four makes, in order, and
    // then gives up.
    EXPECT_EQ(nothing.Requests(), PathsOf(rvctAxis | rvctPanasonic | rvctFoscam | rvctDLink));
    EXPECT_EQ(PathsOf(0), nothing.Requests());

    SceneServer axis;
    axis.ServeStreamAt("/axis-cgi/mjpg/video.cgi");
    axis.Start();
    Camera.CameraPort = static_cast<uint16_t>(axis.Port());
    // A Foscam-only search never reaches the path that an rvctAxis search would find on this
    // server.
    EXPECT_EQ(Search(rvctFoscam), rvsrNotFound);
    EXPECT_EQ(axis.Requests(), PathsOf(rvctFoscam));
    EXPECT_TRUE(Camera.URL.isEmpty());
}

TEST_F(CameraSearch, DeadOrInvalidHostsEndAsNotFound)
{
    SilentPort silent;
    SceneServer camera;
    camera.ServeStreamAt("/axis-cgi/mjpg/video.cgi");
    camera.Start();
    const std::string cameraAt = "127.0.0.1:" + std::to_string(camera.Port());
    struct Case {
        std::string Host;
        int Port;
    };
    // Each case either cannot connect or names a host the search must reject, so none may reach
    // the camera server.
    const Case cases[] = {
        { "127.0.0.1", silent.Port() },
        { "127.0.0.1", RefusedPort() },
        { "127.0.0.1", 0 },
        { "", camera.Port() },
        // A host that would smuggle another address or path into the probes.
        { cameraAt + "/axis-cgi/mjpg/video.cgi#", 1 },
        { "user@" + cameraAt, 1 },
        { "127.0.0.1 127.0.0.2", camera.Port() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Host + " " + std::to_string(c.Port));
        Camera.CameraHost = QString::fromStdString(c.Host);
        Camera.CameraPort = static_cast<uint16_t>(c.Port);
        EXPECT_EQ(Search(0), rvsrNotFound);
    }
    // Even the empty host on the camera's own port and the hosts embedding its address made no
    // request to it.
    EXPECT_TRUE(camera.Requests().empty());
}

TEST_F(CameraSearch, HostsTakeTheFormOfAnAddress)
{
    // Names and IPv4 addresses pass as they are and a bare IPv6 address is bracketed. Empty hosts,
    // or ones carrying a path, user, port, bracketed name or space, are refused.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        { "cam-1.local", "cam-1.local" },
        { "192.168.0.10", "192.168.0.10" },
        { "::1", "[::1]" },
        { "[fe80::1]", "[fe80::1]" },
        { "", std::nullopt },
        { "a/b", std::nullopt },
        { "u@h", std::nullopt },
        { "h:80", std::nullopt },
        { "[h]", std::nullopt },
        { "h h", std::nullopt },
    };
    for (const auto& [host, expected] : cases)
        EXPECT_EQ(HostForAddress(host), expected) << host;
}

TEST_F(CameraSearch, AbortStopsTheSearchAndItsEndRunsInsideTheWait)
{
    SceneServer server;
    server.ServeStreamAt("/axis-cgi/mjpg/video.cgi");
    // Held requests keep the search waiting on its first probe until it is aborted.
    server.SetHoldRequests(true);
    server.Start();
    Camera.CameraPort = static_cast<uint16_t>(server.Port());
    Camera.SearchCamera(0);
    EXPECT_TRUE(Camera.IsSearchCamera());
    ASSERT_TRUE(WaitUntil([&] { return !server.Requests().empty(); }));
    EXPECT_TRUE(Camera.Searching());
    Camera.Abort();
    // The end event, with status not found, has already run when WaitForSearch returns.
    Camera.WaitForSearch();
    EXPECT_EQ(Statuses, std::vector<int> { rvsrNotFound });
    EXPECT_FALSE(Camera.IsSearchCamera());
    EXPECT_FALSE(Camera.Searching());
    EXPECT_TRUE(Camera.URL.isEmpty());
    // Releasing the held request lets the server finish; the search made no second request after
    // Abort.
    server.SetHoldRequests(false);
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(CameraSearch, FoundCameraThenPlaysWithTheLogin)
{
    SceneServer server;
    server.ServeStreamAt("/video/mjpg.cgi");
    server.SetAuth(AuthKind::Digest, kUser, kPassword);
    server.Start();
    Camera.CameraPort = static_cast<uint16_t>(server.Port());
    Camera.UserName = QString::fromStdString(kUser);
    Camera.UserPassword = QString::fromStdString(kPassword);
    Recorder events;
    events.Attach(Camera);
    // Playing from inside the end event, with the URL just found and the same login, must work
    // under Digest authentication.
    AfterSearch = [&](int status) {
        if (status == rvsrFound)
            Camera.PlayVideoStream();
    };
    ASSERT_EQ(Search(0), rvsrFound);
    ASSERT_TRUE(WaitUntil([&] { return events.Frames >= 3 || events.Ended(); }));
    EXPECT_FALSE(events.Ended()) << Camera.ErrorText().toStdString();
    EXPECT_GE(server.StreamsServed(), 1);
    Camera.Abort();
    Camera.WaitForVideo();
    // Aborting a playing stream still ends it with status OK.
    EXPECT_EQ(events.EndStatus, std::vector<int> { rvssOK });
}

} // namespace
