// The camera component against real HTTP cameras on 127.0.0.1.

#include "platform/camera/RVCamView.h"
#include "platform/camera/RVCamera.h"
#include "tests/platform/camera/CameraTestKit.h"
#include "tests/support/SceneServer.h"

#include <gtest/gtest.h>

#include <QMetaObject>
#include <QTemporaryDir>

#include <map>

using namespace camtest;
using skerrow::test::AuthKind;
using skerrow::test::Scene;
using skerrow::test::SceneServer;
using skerrow::test::SpecialPart;

namespace
{

Scene SmallScene()
{
    Scene scene;
    scene.Width = 160;
    scene.Height = 120;
    scene.Fps = 30;
    scene.SquareX = 60;
    scene.SquareY = 60;
    scene.SquareSize = 40;
    return scene;
}

// Takes the first of the pixel's four bytes at (y * width + x) * 4; for (80, 80) in a 160-wide
// frame that is byte 51520.
uint8_t BlueAt(const TRVMBitmap& frame, int x, int y)
{
    return frame.Data()[(static_cast<size_t>(y) * static_cast<size_t>(frame.Width()) + static_cast<size_t>(x)) * 4];
}

class CameraHttp : public WithApp, public ::testing::Test
{
protected:
    // The server serves the small scene before the camera is set up; Events.Attach installs the
    // recording handlers, which a test may wrap by capturing the current handler, as the first
    // test does.
    void SetUp() override
    {
        App();
        Server.SetScene(SmallScene());
        Server.Start();
        ShortBounds(Camera);
        Events.Attach(Camera);
    }

    // Waits for the frame count or for the stream to end; ending first fails the test and prints
    // the camera's error text.
    void PlayAndWaitFrames(int frames)
    {
        Camera.PlayVideoStream();
        ASSERT_TRUE(WaitUntil([&] { return Events.Frames >= frames || Events.Ended(); }));
        ASSERT_FALSE(Events.Ended()) << Camera.ErrorText().toStdString();
    }

    // Abort alone does not wait; WaitForVideo returns only after the stream's end has been
    // delivered, so the checks that follow see final events.
    void StopAndWait()
    {
        Camera.Abort();
        Camera.WaitForVideo();
    }

    SceneServer Server;
    TRVCamera Camera;
    Recorder Events;
};

// The 160 by 120 scene puts its 40-pixel square at 60 to 99 on both axes, so (80, 80) falls inside
// it and (10, 10) on the background.
TEST_F(CameraHttp, StreamRaisesEventsInOrderAndFramesReachTheHandlerBeforeTheView)
{
    TRVCamView view;
    view.SetVideoSource(&Camera);
    std::atomic<int> viewHadFrameFirst { 0 };
    QObject* sender = nullptr;
    auto record = Camera.OnGetImage;
    // Wraps the recorder's handler so Events still counts; the view already holding a picture
    // before the first frame reached this handler would break the order under test.
    Camera.OnGetImage = [&](QObject* s, TRVMBitmap* img) {
        if (Events.Frames == 0 && view.HasFrame())
            ++viewHadFrameFirst;
        record(s, img);
    };
    // The recorder's own start handler is captured by value as inner and still runs after the
    // sender is kept.
    Camera.OnVideoStart = [&, inner = Camera.OnVideoStart](QObject* s) {
        sender = s;
        inner(s);
    };
    ASSERT_TRUE(Camera.GetSnapShot()->Empty());
    Camera.URL = QString::fromStdString(Server.Url());

    PlayAndWaitFrames(5);
    EXPECT_TRUE(Camera.IsVideoPlaying());
    auto snapshot = Camera.GetSnapShot();
    ASSERT_EQ(snapshot->Width(), 160);
    ASSERT_EQ(snapshot->Height(), 120);
    EXPECT_GT(BlueAt(*snapshot, 80, 80), 200); // the square
    // The background's blue is near 128; the tolerance of 8 absorbs JPEG error.
    EXPECT_NEAR(BlueAt(*snapshot, 10, 10), 128, 8);
    StopAndWait();

    EXPECT_FALSE(Camera.IsVideoPlaying());
    EXPECT_FALSE(Camera.Aborting());
    EXPECT_EQ(Events.Events, (std::vector<std::string> { "VideoStart", "StartVideoStream", "EndVideoStream" }));
    EXPECT_EQ(Events.EndStatus, std::vector<int> { rvssOK });
    EXPECT_TRUE(Camera.ErrorText().isEmpty());
    // Events come on the UI thread, while every frame reaches the handler on another thread.
    EXPECT_FALSE(Events.EventOffUiThread);
    EXPECT_EQ(Events.FramesOffUiThread, Events.Frames);
    EXPECT_EQ(viewHadFrameFirst, 0);
    EXPECT_TRUE(view.HasFrame());
    EXPECT_EQ(qobject_cast<TRVCamera*>(sender), &Camera);
    EXPECT_EQ(Server.LastUserAgent(), "IP Camera");
    // The snapshot is the last picture again once the stream has stopped.
    EXPECT_EQ(Camera.GetSnapShot()->Width(), 160);
}

// The server closes after five frames and serves a single stream, so both reconnects fail and the
// stream ends as lost with an error text.
TEST_F(CameraHttp, StreamThatClosesEndsWithAnErrorOnceReconnectsFail)
{
    Server.SetCloseAfter(5);
    Server.SetMaxStreams(1);
    Camera.ReconnectPauses = { std::chrono::milliseconds(50), std::chrono::milliseconds(100) };
    Camera.URL = QString::fromStdString(Server.Url());
    Camera.PlayVideoStream();
    Camera.WaitForVideo();
    EXPECT_EQ(Events.Frames, 5);
    EXPECT_EQ(Events.EndStatus, std::vector<int> { rvssStreamLost });
    EXPECT_FALSE(Camera.ErrorText().isEmpty());
}

TEST_F(CameraHttp, OutageIsBridgedByReconnectsFurtherAndFurtherApart)
{
    using std::chrono::milliseconds;
    // The schedule of the default (1, 2, 4, 8, 15 s), twenty times faster.
    Camera.ReconnectPauses
        = { milliseconds(50), milliseconds(100), milliseconds(200), milliseconds(400), milliseconds(750) };
    // The stream drops after four frames and the next four connections are refused, so a second
    // stream can start only after at least the first four pauses, 750 ms in all.
    Server.SetCloseAfter(4);
    Server.SetRefusals(4); // the camera is away for four reconnects
    Camera.URL = QString::fromStdString(Server.Url());
    PlayAndWaitFrames(4);
    const auto dropped = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitUntil([&] { return Server.StreamsServed() >= 2 || Events.Ended(); }));
    EXPECT_GE(std::chrono::steady_clock::now() - dropped, milliseconds(50 + 100 + 200 + 400));
    // Frames resume after the outage, yet the events show a single start and end with status OK:
    // reconnects raise no events of their own.
    ASSERT_TRUE(WaitUntil([&] { return Events.Frames >= 6 || Events.Ended(); }));
    StopAndWait();
    EXPECT_EQ(Events.Events, (std::vector<std::string> { "VideoStart", "StartVideoStream", "EndVideoStream" }));
    EXPECT_EQ(Events.EndStatus, std::vector<int> { rvssOK });
    EXPECT_TRUE(Camera.ErrorText().isEmpty());
}

TEST_F(CameraHttp, StopEndsTheReconnectPausesAtOnce)
{
    // A one-hour pause means the test can finish only if the stop cuts the pause short.
    Camera.ReconnectPauses = { std::chrono::hours(1) };
    Server.SetCloseAfter(3);
    Server.SetMaxStreams(1);
    Camera.URL = QString::fromStdString(Server.Url());
    PlayAndWaitFrames(3);
    // The stream has dropped and the worker waits out its pause; a stop must not wait with it.
    WaitUntil([] { return false; }, std::chrono::milliseconds(300));
    StopAndWait();
    // No reconnect was tried during the pause, and the stop ends with OK rather than a lost
    // stream.
    EXPECT_EQ(Server.StreamsServed(), 1);
    EXPECT_EQ(Events.EndStatus, std::vector<int> { rvssOK });
}

// Arrange sets the server up for a case, Address builds the URL from the server and a port that
// accepts but never answers, and Status is the end status expected.
struct FailingSource {
    const char* Name;
    std::function<void(SceneServer&)> Arrange;
    std::function<std::string(SceneServer&, int silentPort)> Address;
    int Status;
};

TEST_F(CameraHttp, DeadSourcesEndWithAnError)
{
    skerrow::test::SilentPort silent;
    // These time-outs bound the stall and silent-port cases to a few seconds each.
    Camera.ConnectTimeout = std::chrono::milliseconds(3000);
    Camera.ReadTimeout = std::chrono::milliseconds(1500);
    const std::vector<FailingSource> cases = {
        { "stall after headers", [](SceneServer& s) { s.SetStallAfterHeaders(true); },
            [](SceneServer& s, int) { return s.Url(); }, rvssConnectFailed },
        { "silent port", [](SceneServer&) {},
            [](SceneServer&, int port) { return "http://127.0.0.1:" + std::to_string(port) + "/video.mjpg"; },
            rvssConnectFailed },
        { "missing path", [](SceneServer&) {}, [](SceneServer& s, int) { return s.Url("/nothing"); },
            rvssConnectFailed },
        { "truncated still", [](SceneServer&) {}, [](SceneServer& s, int) { return s.Url("/truncated.jpg"); },
            rvssConnectFailed },
        { "not a camera address", [](SceneServer&) {},
            [](SceneServer&, int) { return std::string("ftp://127.0.0.1/x"); }, rvssConnectFailed },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Arrange(Server);
        // Clears the recorder so each case's events and frames are counted alone.
        Events.Reset(Camera);
        Camera.URL = QString::fromStdString(c.Address(Server, silent.Port()));
        Camera.PlayVideoStream();
        Camera.WaitForVideo();
        EXPECT_EQ(Events.Frames, 0);
        EXPECT_EQ(Events.EndStatus, std::vector<int> { c.Status });
        EXPECT_FALSE(Camera.ErrorText().isEmpty());
        // Undoes the first case's stall so later cases get an answering server.
        Server.SetStallAfterHeaders(false);
    }
}

TEST_F(CameraHttp, AbortEndsAStreamWhateverItIsDoing)
{
    skerrow::test::SilentPort silent;
    // Two-minute time-outs mean only the abort can end these streams quickly.
    Camera.ConnectTimeout = std::chrono::seconds(120);
    Camera.ReadTimeout = std::chrono::seconds(120);
    struct Case {
        const char* Name;
        std::function<std::string()> Arrange;
        std::function<bool(int streamsBefore)> Ready;
    };
    const std::vector<Case> cases = {
        { "connecting", [&] { return "http://127.0.0.1:" + std::to_string(silent.Port()) + "/"; },
            [&](int) { return !Events.Events.empty(); } },
        { "stalled",
            [&] {
                Server.SetStallAfterHeaders(true);
                return Server.Url();
            },
            [&](int before) { return Server.StreamsServed() > before; } },
        { "reading",
            [&] {
                Server.SetStallAfterHeaders(false);
                return Server.Url();
            },
            [&](int) { return Events.Frames >= 2; } },
        { "polling a still", [&] { return Server.Url("/still.jpg"); }, [&](int) { return Events.Frames >= 2; } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Events.Reset(Camera);
        // Taken before playing so the stalled case waits for a stream served after this point, not
        // an earlier one.
        const int streams = Server.StreamsServed();
        Camera.URL = QString::fromStdString(c.Arrange());
        Camera.PlayVideoStream();
        ASSERT_TRUE(WaitUntil([&] { return c.Ready(streams); }));
        const auto start = std::chrono::steady_clock::now();
        Camera.Abort();
        // Aborting reads true at once after Abort and false again once WaitForVideo has returned.
        EXPECT_TRUE(Camera.Aborting());
        Camera.WaitForVideo();
        // Far below the 120 s time-outs: the stop did not wait for them.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
        EXPECT_FALSE(Camera.Aborting());
        EXPECT_FALSE(Camera.IsVideoPlaying());
        EXPECT_EQ(Events.EndStatus, std::vector<int> { rvssOK });
    }
}

TEST_F(CameraHttp, LoginReachesTheCameraAndNeverTheUser)
{
    // The password holds @, a colon, a space and a slash, characters with their own meaning inside
    // a URL.
    const std::string password = "p@ss: w/rd";
    struct Case {
        AuthKind Kind;
        const char* Path;
        std::string Password;
        bool Accepted;
    };
    const std::vector<Case> cases = {
        { AuthKind::Basic, "/video.mjpg", password, true },
        { AuthKind::Digest, "/video.mjpg", password, true },
        { AuthKind::Basic, "/video.mjpg", "wrong-secret", false },
        { AuthKind::Digest, "/video.mjpg", "wrong-secret", false },
        { AuthKind::Digest, "/still.jpg", password, true },
        { AuthKind::Basic, "/still.jpg", "wrong-secret", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Path) + (c.Kind == AuthKind::Basic ? " basic " : " digest ") + c.Password);
        // The server always expects the user "viewer" with the real password, so only the cases
        // using it are let in.
        Server.SetAuth(c.Kind, "viewer", password);
        Events.Reset(Camera);
        Camera.URL = QString::fromStdString(Server.Url(c.Path));
        Camera.UserName = "viewer";
        Camera.UserPassword = QString::fromStdString(c.Password);
        Camera.PlayVideoStream();
        if (c.Accepted) {
            ASSERT_TRUE(WaitUntil([&] { return Events.Frames >= 2 || Events.Ended(); }));
            StopAndWait();
            EXPECT_EQ(Events.EndStatus, std::vector<int> { rvssOK });
            EXPECT_GE(Events.Frames, 2);
        } else {
            Camera.WaitForVideo();
            EXPECT_EQ(Events.EndStatus, std::vector<int> { rvssAuthFailed });
            EXPECT_EQ(Events.Frames, 0);
        }
        const std::string error = Camera.ErrorText().toStdString();
        // The error text must contain neither password, no part of the right one, nor the user
        // name.
        EXPECT_EQ(error.find("wrong-secret"), std::string::npos) << error;
        EXPECT_EQ(error.find("w/rd"), std::string::npos) << error;
        EXPECT_EQ(error.find("viewer"), std::string::npos) << error;
    }
}

TEST_F(CameraHttp, StillPictureIsPolledAndFollowsTheScene)
{
    Camera.URL = QString::fromStdString(Server.Url("/still.jpg"));
    PlayAndWaitFrames(2);
    // After the square moves to the corner, two more stills are awaited so a picture taken after
    // the move has been fetched.
    Server.MoveSquare(0, 0);
    const int stills = Server.StillsServed();
    ASSERT_TRUE(WaitUntil([&] { return Server.StillsServed() >= stills + 2; }));
    ASSERT_TRUE(WaitUntil([&] { return BlueAt(*Camera.GetSnapShot(), 10, 10) > 200; }));
    StopAndWait();
    EXPECT_EQ(Events.Events, (std::vector<std::string> { "VideoStart", "StartVideoStream", "EndVideoStream" }));
}

TEST_F(CameraHttp, StillPicturesAreFetchedInTurn)
{
    std::mutex mutex;
    std::vector<int> shades;
    // Replaces the recorder's frame handler, so it counts Events.Frames itself for
    // PlayAndWaitFrames; the mutex guards shades because frames arrive off the UI thread.
    Camera.OnGetImage = [&](QObject*, TRVMBitmap* img) {
        std::lock_guard lock(mutex);
        shades.push_back(BlueAt(*img, 5, 5));
        ++Events.Frames;
    };
    Camera.URL = QString::fromStdString(Server.Url()); // not used while cycling
    Camera.VideoImagesURLs = { QString::fromStdString(Server.Url("/image/1.jpg")),
        QString::fromStdString(Server.Url("/image/2.jpg")), QString::fromStdString(Server.Url("/image/3.jpg")) };
    Camera.CycleVideoImages = true;
    PlayAndWaitFrames(7);
    StopAndWait();
    // No stream was served: while cycling, the camera fetches only the listed images, never URL.
    EXPECT_EQ(Server.StreamsServed(), 0);
    std::lock_guard lock(mutex);
    ASSERT_GE(shades.size(), 6u);
    // Frame i must be image i % 3 + 1, so the three images come in turn, within a shade of 6.
    for (size_t i = 0; i < 6; ++i)
        EXPECT_NEAR(shades[i], SceneServer::ImageShade(static_cast<int>(i % 3) + 1), 6) << i;
}

TEST_F(CameraHttp, BadPartsAreSkippedAndANewSizeIsDelivered)
{
    std::atomic<int> wrongFrames { 0 };
    std::atomic<int> bigFrames { 0 };
    // How far each buffer's frame was told, on the worker thread: -1 before it was announced.
    std::map<const TRVMBitmap*, int32_t> told;
    int rowsOutOfOrder = 0;
    int framesToldWhole = 0;
    // Keyed by buffer address: a report of 0 announces a frame in that buffer, and each later
    // report must grow, stay within the height and follow an announcement.
    Camera.OnImageRows = [&](QObject*, const TRVMBitmap& img, int32_t rows) {
        auto [at, fresh] = told.try_emplace(&img, -1);
        if (rows == 0)
            at->second = 0;
        else if (fresh || at->second < 0 || rows <= at->second || rows > img.Height())
            ++rowsOutOfOrder;
        else
            at->second = rows;
    };
    // A 160 by 120 or 320 by 240 frame whose (70, 70) is not bright blue lacks the square, so a
    // skipped bad part delivered anyway shows up here.
    Camera.OnGetImage = [&](QObject*, TRVMBitmap* img) {
        const bool small = img->Width() == 160 && img->Height() == 120;
        const bool big = img->Width() == 320 && img->Height() == 240;
        if ((!small && !big) || BlueAt(*img, 70, 70) < 200)
            ++wrongFrames; // a half picture would lack the square
        if (big)
            ++bigFrames;
        // Every frame is announced; one whose rows were told was told whole.
        const auto at = told.find(img);
        if (at == told.end() || (at->second != 0 && at->second != img->Height()))
            ++rowsOutOfOrder;
        else if (at->second == img->Height())
            ++framesToldWhole;
        // Marking the buffer -1 again makes its next frame be announced with 0 before any rows.
        if (at != told.end())
            at->second = -1;
        ++Events.Frames;
    };
    // A part that is no JPEG, a truncated one and a huge one are queued first; each is to be
    // skipped without ending the stream.
    Server.QueuePart(SpecialPart::NotJpeg);
    Server.QueuePart(SpecialPart::Truncated);
    Server.QueuePart(SpecialPart::Huge);
    Camera.URL = QString::fromStdString(Server.Url());
    PlayAndWaitFrames(3);
    // Switching to 320 by 240 mid-stream; the snapshot must follow to the new width.
    Scene big = SmallScene();
    big.Width = 320;
    big.Height = 240;
    Server.SetScene(big);
    ASSERT_TRUE(WaitUntil([&] { return bigFrames >= 2; }));
    StopAndWait();
    EXPECT_EQ(wrongFrames, 0);
    EXPECT_EQ(rowsOutOfOrder, 0);
    EXPECT_GT(framesToldWhole, 0);
    EXPECT_EQ(Camera.GetSnapShot()->Width(), 320);
    EXPECT_EQ(Events.EndStatus, std::vector<int> { rvssOK });
}

TEST_F(CameraHttp, PartThatAnnouncesTwoGigabytesIsSkippedAndTheStreamGoesOn)
{
    Server.QueuePart(SpecialPart::LyingLength);
    Camera.URL = QString::fromStdString(Server.Url());
    PlayAndWaitFrames(5);
    // The stream was never reconnected: the lying part was skipped on the same connection.
    EXPECT_EQ(Server.StreamsServed(), 1);
    StopAndWait();
    EXPECT_EQ(Events.EndStatus, std::vector<int> { rvssOK });
}

TEST_F(CameraHttp, PlayWhileStoppingStartsAfterTheOldStreamEnded)
{
    Camera.URL = QString::fromStdString(Server.Url());
    PlayAndWaitFrames(2);
    Camera.Abort();
    // Play right after Abort reports playing at once, but the events show the old stream ending
    // before the new one starts.
    Camera.PlayVideoStream();
    EXPECT_TRUE(Camera.IsVideoPlaying());
    ASSERT_TRUE(WaitUntil([&] { return Events.Events.size() >= 5; }));
    StopAndWait();
    EXPECT_EQ(Events.Events,
        (std::vector<std::string> {
            "VideoStart", "StartVideoStream", "EndVideoStream", "VideoStart", "StartVideoStream", "EndVideoStream" }));
}

TEST_F(CameraHttp, WaitForVideoRunsTheCameraCallsAndNothingElse)
{
    Camera.URL = QString::fromStdString(Server.Url());
    PlayAndWaitFrames(2);
    bool otherRan = false;
    // Queued on the application, this lambda must not run inside WaitForVideo but only later, when
    // WaitUntil lets events run.
    QMetaObject::invokeMethod(
        &App(), [&] { otherRan = true; }, Qt::QueuedConnection);
    Camera.Abort();
    Camera.WaitForVideo();
    EXPECT_EQ(Events.EndStatus, std::vector<int> { rvssOK });
    EXPECT_FALSE(otherRan);
    ASSERT_TRUE(WaitUntil([&] { return otherRan; }));
}

TEST_F(CameraHttp, NoThreadIsLeftAfterTheCameraIsGone)
{
    int before = 0;
    // The first run brings up the server's and the libraries' own threads.
    for (int run = 0; run < 2; ++run) {
        if (run == 1)
            before = ThreadCount();
        TRVCamera camera;
        ShortBounds(camera);
        Recorder events;
        events.Attach(camera);
        camera.URL = QString::fromStdString(Server.Url());
        camera.PlayVideoStream();
        ASSERT_TRUE(WaitUntil([&] { return events.Frames >= 2; }));
        // A search is started beside the stream so the camera is destroyed with both of its
        // workers running.
        camera.SearchCamera(0);
        // Destroyed while both run: its destructor stops and joins them.
    }
    EXPECT_TRUE(WaitUntil([&] { return ThreadCount() <= before; }, std::chrono::seconds(5)));
}

TEST_F(CameraHttp, NoWebcamEndsAtOnceAndASearchWithoutCameraEndsAsNotFound)
{
    QTemporaryDir noDevices;
    // Pointing the device directory at an empty one makes the list come back empty, clearing the
    // stale entry.
    qputenv("SKERROW_VIDEO_DEVICE_DIR", noDevices.path().toLocal8Bit());
    QStringList devices { "stale" };
    Camera.FillVideoDeviceList(devices);
    EXPECT_TRUE(devices.isEmpty());
    // The test hook supplies the webcam list; it is cleared again so later tests list devices the
    // usual way.
    TRVCamera::WebcamListerForTests = [](QStringList& list) {
        list << "first"
             << "second";
    };
    Camera.FillVideoDeviceList(devices);
    TRVCamera::WebcamListerForTests = nullptr;
    EXPECT_EQ(devices, (QStringList { "first", "second" }));

    Camera.DeviceType = rvdtWebCamera;
    Camera.PlayVideoStream();
    Camera.WaitForVideo();
    qunsetenv("SKERROW_VIDEO_DEVICE_DIR");
    EXPECT_EQ(Events.EndStatus, std::vector<int> { rvssNoDevice });
    EXPECT_EQ(Camera.ErrorText(), "No webcam is connected");

    std::vector<int> found;
    bool searchingInEvent = true;
    // Records whether the camera still reported searching while its completion event ran; it must
    // not.
    Camera.OnSearchComplete = [&](QObject*, int status) {
        searchingInEvent = Camera.Searching();
        found.push_back(status);
    };
    Camera.URL = "http://127.0.0.1/old";
    Camera.CameraHost = "127.0.0.1";
    // The port answers HTTP but has no camera path, so the search ends as not found; starting it
    // clears the old URL at once.
    Camera.CameraPort = static_cast<uint16_t>(Server.Port()); // a server, but no camera path
    Camera.SearchCamera(rvctAxis);
    EXPECT_TRUE(Camera.Searching());
    EXPECT_TRUE(Camera.URL.isEmpty());
    Camera.WaitForSearch();
    EXPECT_FALSE(Camera.IsSearchCamera());
    EXPECT_FALSE(Camera.Searching());
    EXPECT_FALSE(searchingInEvent);
    EXPECT_EQ(found, std::vector<int> { rvsrNotFound });
}

} // namespace
