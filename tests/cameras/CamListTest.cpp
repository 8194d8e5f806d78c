// The camera controller driving the real camera component against cameras on 127.0.0.1.

#include "cameras/CamList.h"
#include "cameras/SampleCamList.h"
#include "platform/rtl/InvalidCast.h"
#include "platform/ui/Dialogs.h"
#include "tests/platform/camera/CameraTestKit.h"
#include "tests/support/SceneServer.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using skerrow::test::SceneServer;
using Texts = std::vector<std::string>;

namespace
{

// A text that a camera event brought in while a command was still running: inside a wait.
const std::string kInWait = "[wait] ";

QString Line(const std::string& alias, const std::string& url, const std::string& host = "", int port = 0,
    const std::string& tail = "")
{
    return QString::fromStdString("alias=" + alias + "|url=" + url + "|host=" + host
        + "|port=" + (port ? std::to_string(port) : std::string()) + "|login=|password=" + tail);
}

class CamListTest : public camtest::WithApp, public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(Config.path()));
        qputenv("HOME", QFile::encodeName(Config.path()));
        ui::SetDialogHook([this](const ui::DialogRequest& request) {
            Boxes.push_back(request.Text.toStdString());
            return ui::DialogAnswer {};
        });
        skerrow::test::Scene scene;
        scene.Width = 160;
        scene.Height = 120;
        scene.Fps = 30;
        Server.SetScene(scene);
        Server.Start();
        camtest::ShortBounds(Camera);
        SetWebcams({});

        // Wired as the main window wires them.
        Camera.OnVideoStart = [this](QObject* s) { InEvent([&] { Loader.DoOnVideoStart(s); }); };
        Camera.OnStartVideoStream = [this](QObject* s) { InEvent([&] { Loader.DoOnStartVideoStream(s); }); };
        Camera.OnEndVideoStream = [this](QObject* s, int st) { InEvent([&] { Loader.DoOnEndVideoStream(s, st); }); };
        Camera.OnSearchComplete
            = [this](QObject*, int st) { InEvent([&] { Loader.SearchComplete(&Camera, st, true); }); };
        Loader.OnStatusChange = [this](TRVCamera* camera, const QString& status) {
            Status.push_back((Commanding && Nested ? kInWait : std::string()) + status.toStdString());
            if (camera != &Camera)
                WrongCamera = true;
            if (OnText)
                OnText(status);
        };
        Loader.OnEnableControls = [this](bool enabled) { Enables.push_back(enabled); };
    }

    void TearDown() override
    {
        Camera.Abort();
        Camera.WaitForSearch();
        Camera.WaitForVideo();
        EXPECT_FALSE(WrongCamera);
        EXPECT_EQ(Boxes, Texts {});
        TRVCamera::WebcamListerForTests = nullptr;
        CameraListLines.clear();
        SetApplicationTerminated(false);
        ui::SetDialogHook(nullptr);
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("HOME");
    }

    static void SetWebcams(const QStringList& names)
    {
        TRVCamera::WebcamListerForTests = [names](QStringList& list) { list.append(names); };
    }

    void InEvent(const std::function<void()>& handler)
    {
        Nested = true;
        handler();
        Nested = false;
    }

    void LoadLines(const QStringList& lines)
    {
        CameraListLines = lines;
        Loader.Load(&Choice, false, false);
    }

    // Runs a command of the controller the way a handler of the main window would.
    void Command(const std::function<void()>& command)
    {
        struct Scope {
            bool& Flag;
            explicit Scope(bool& flag)
                : Flag(flag)
            {
                Flag = true;
            }
            ~Scope() { Flag = false; }
        } scope(Commanding);
        command();
    }

    void Choose(int index)
    {
        Command([&] { Loader.Select(index, &Camera); });
    }

    bool WaitUntilText(const std::string& text)
    {
        return camtest::WaitUntil([&] { return std::find(Status.begin(), Status.end(), text) != Status.end(); });
    }

    void Forget()
    {
        Status.clear();
        Enables.clear();
    }

    // The entry at that position plays the scene server's stream up to its first frame.
    void PlayEntry(int index)
    {
        Choose(index);
        ASSERT_TRUE(WaitUntilText("Playing")) << testing::PrintToString(Status);
        ASSERT_TRUE(Camera.IsVideoPlaying());
        Forget();
    }

    std::string Url(const std::string& path = "/video.mjpg") const { return Server.Url(path); }

    QTemporaryDir Config;
    SceneServer Server;
    TCamListLoader Loader;
    TRVCamera Camera;
    QComboBox Choice;
    Texts Status;
    std::vector<bool> Enables;
    Texts Boxes;
    std::function<void(const QString&)> OnText;
    bool Commanding = false;
    bool Nested = false;
    bool WrongCamera = false;
};

TEST(CameraTypesFromAlias, FirstMakeOfTheTableWinsWhereverItStands)
{
    const struct {
        const char* Alias;
        TRVCameraTypes Types;
    } cases[] = {
        { "Mostar (Axis PTZ)", rvctAxis },
        { "Lab (Panasonic BL-C1)", rvctPanasonic },
        { "Door (FOSCAM)", rvctFoscam },
        { "Yard (DLink DCS)", rvctDLink },
        { "Gate (dlink) next to (axis)", rvctAxis },
        { "(axis) beside (dlink)", rvctAxis },
        { "(foscam or (panasonic", rvctPanasonic },
        { "Roof Axis PTZ", 0 },
        { "dlink", 0 },
        { "", 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Alias);
        EXPECT_EQ(CameraTypesFromAlias(QLocale().toLower(QString::fromUtf8(c.Alias))), c.Types);
    }
}

TEST_F(CamListTest, LoadListsWebcamsFirstThenTheChosenEntries)
{
    const QStringList lines = {
        Line("A", "", "", 0, "||1"),
        Line("B", ""),
        Line("C", "", "", 0, "|img=| flag = 1 "),
        "",
        Line("D", "", "", 0, "||11"),
    };
    const struct {
        const char* Name;
        QStringList Webcams;
        QStringList Lines;
        bool OnlyControllable;
        bool OnlyWebCamera;
        QStringList Items;
        int Count;
    } cases[] = {
        { "everything", { "Cam 1", "Cam 2" }, lines, false, false, { "Cam 1", "Cam 2", "A", "B", "C", "", "D" }, 2 },
        { "controllable only", { "Cam 1", "Cam 2" }, lines, true, false, { "A", "C" }, 0 },
        { "webcams only", { "Cam 1", "Cam 2" }, lines, false, true, { "Cam 1", "Cam 2" }, 2 },
        { "both flags", { "Cam 1" }, lines, true, true, { "Cam 1" }, 1 },
        { "nothing at all", {}, {}, false, false, {}, 0 },
    };
    int emitted = 0;
    QObject::connect(&Choice, &QComboBox::currentIndexChanged, [&] { ++emitted; });
    QObject::connect(&Choice, &QComboBox::activated, [&] { ++emitted; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Choice.blockSignals(true);
        Choice.addItem("stale");
        Choice.setCurrentIndex(0);
        Choice.blockSignals(false);
        SetWebcams(c.Webcams);
        CameraListLines = c.Lines;

        Loader.Load(&Choice, c.OnlyControllable, c.OnlyWebCamera);

        QStringList items;
        for (int i = 0; i < Choice.count(); ++i)
            items << Choice.itemText(i);
        EXPECT_EQ(items, c.Items);
        EXPECT_EQ(Loader.USBDeviceCount(), c.Count);
        EXPECT_EQ(static_cast<int>(Loader.Entries().size()), c.Items.size() - c.Count);
        EXPECT_EQ(Choice.currentIndex(), -1);
        EXPECT_TRUE(Choice.updatesEnabled());
        EXPECT_FALSE(Choice.signalsBlocked());
    }
    EXPECT_EQ(emitted, 0);
}

TEST_F(CamListTest, BlankLineGivesAnEmptyEntryThatPlaysNoAddress)
{
    LoadLines({ "" });
    const TCamStruct& entry = *Loader.Entries().at(0);
    EXPECT_TRUE(entry.Alias.isEmpty() && entry.URL.isEmpty() && entry.Host.isEmpty() && entry.UserName.isEmpty()
        && entry.UserPassword.isEmpty() && entry.VideoImagesURLs.isEmpty());
    EXPECT_EQ(entry.Port, 0);
    Camera.URL = "http://stale/";
    Camera.CameraHost = "stale";

    Choose(0);
    EXPECT_TRUE(Camera.URL.isEmpty());
    EXPECT_TRUE(Camera.CameraHost.isEmpty());
    EXPECT_EQ(Camera.CameraPort, 0);
    EXPECT_EQ(Enables, std::vector<bool> { true });
    ASSERT_TRUE(WaitUntilText("Video stream error"));
    EXPECT_EQ(Status, (Texts { "Playing video stream...", "Preparing to receive video...", "Video stream error" }));
}

TEST_F(CamListTest, FailureWhileListingWebcamsKeepsTheCountAndClosesTheBracket)
{
    SetWebcams({ "Cam 1", "Cam 2" });
    LoadLines({ Line("Old", "") });
    ASSERT_EQ(Loader.USBDeviceCount(), 2);
    TRVCamera::WebcamListerForTests = [](QStringList&) { throw std::runtime_error("Cannot list the webcams"); };

    CameraListLines = { Line("New 1", ""), Line("New 2", "") };
    EXPECT_THROW(Loader.Load(&Choice, false, false), std::runtime_error);
    EXPECT_EQ(Loader.USBDeviceCount(), 2);
    ASSERT_EQ(Loader.Entries().size(), 2u);
    EXPECT_EQ(Loader.Entries()[0]->Alias, "New 1");
    EXPECT_EQ(Choice.count(), 0);
    EXPECT_TRUE(Choice.updatesEnabled());
    EXPECT_FALSE(Choice.signalsBlocked());
}

TEST_F(CamListTest, PositionsPastTheWebcamsSelectTheEntries)
{
    SetWebcams({ "Cam 1", "Cam 2" });
    LoadLines({ Line("First", Url()), Line("Second", "http://127.0.0.1:1/"), Line("Third", "") });

    PlayEntry(2);
    EXPECT_EQ(Camera.DeviceType, rvdtIPCamera);
    EXPECT_EQ(Camera.URL.toStdString(), Url());

    Choose(1);
    EXPECT_EQ(Camera.DeviceType, rvdtWebCamera);
    EXPECT_EQ(Camera.VideoDeviceIndex, 1);
    ASSERT_TRUE(WaitUntilText("Video stream error"));
    EXPECT_EQ(Status,
        (Texts { "Stopping video stream...", kInWait + "Video stream is finished", "Playing video stream...",
            "Preparing to receive video...", "Video stream error" }));
    EXPECT_EQ(Enables, std::vector<bool> {});
}

TEST_F(CamListTest, StartingAFileStopsThePlayingStreamFirst)
{
    LoadLines({ Line("First", Url()) });
    PlayEntry(0);

    Command([&] { Loader.PlayFile(&Camera, Config.filePath("missing.mp4")); });
    ASSERT_TRUE(WaitUntilText("Video stream error"));
    EXPECT_EQ(Status,
        (Texts { "Stopping video stream...", kInWait + "Video stream is finished", "Playing video stream...",
            "Preparing to receive video...", "Video stream error" }));
}

TEST_F(CamListTest, ChoosingThePlayingCameraAgainRestartsIt)
{
    LoadLines({ Line("First", Url()) });
    PlayEntry(0);

    Choose(0);
    EXPECT_EQ(Status, (Texts { kInWait + "Video stream is finished", "Playing video stream..." }));
    EXPECT_EQ(Enables, std::vector<bool> { true });
    ASSERT_TRUE(WaitUntilText("Playing"));
    EXPECT_EQ(Server.StreamsServed(), 2);
}

TEST_F(CamListTest, StillImageAddressesAreSplitAsWritten)
{
    const struct {
        const char* Field;
        QStringList Images;
        bool Cycle;
    } cases[] = {
        { "|img=a;b", { "a", "b" }, true },
        { "", {}, false },
        { "|img=;", { "" }, true },
        { "|img=a;;b;", { "a", "", "b" }, true },
        { "|img=a ; b", { "a ", " b" }, true },
        { "|img=", {}, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Field);
        LoadLines({ Line("Lab", "", "127.0.0.1", Server.Port(), c.Field) });
        Choose(0);
        EXPECT_EQ(Camera.VideoImagesURLs, c.Images);
        EXPECT_EQ(Camera.CycleVideoImages, c.Cycle);
        ASSERT_TRUE(WaitUntilText("Camera is not found"));
        Forget();
    }
}

TEST_F(CamListTest, StillImagesOfAnEntryWithoutHostArePlayedInTurn)
{
    LoadLines({ Line("Stills", "", "", 0, "|img=" + Url("/image/1.jpg") + ";" + Url("/image/2.jpg")) });
    PlayEntry(0);
    ASSERT_TRUE(camtest::WaitUntil([&] { return Server.StillsServed() >= 2; }));
    EXPECT_EQ(Server.StreamsServed(), 0);
}

TEST_F(CamListTest, EntryWithHostIsSearchedWithTheChoiceDisabled)
{
    LoadLines({ "alias=Lab (Axis)|url=" + QString::fromStdString(Url())
        + "|host=127.0.0.1|port=" + QString::number(Server.Port()) + "|login=viewer|password=secret" });

    Choose(0);
    EXPECT_EQ(Status, Texts { "Connecting to the camera..." });
    EXPECT_EQ(Enables, std::vector<bool> { false });
    EXPECT_TRUE(Camera.URL.isEmpty()) << "a search finds the address itself";
    EXPECT_EQ(Camera.CameraHost, "127.0.0.1");
    EXPECT_EQ(Camera.CameraPort, Server.Port());
    EXPECT_EQ(Camera.UserName, "viewer");
    EXPECT_EQ(Camera.UserPassword, "secret");
    EXPECT_FALSE(Camera.IsVideoPlaying());

    ASSERT_TRUE(WaitUntilText("Camera is not found"));
    EXPECT_EQ(Status, (Texts { "Connecting to the camera...", "Camera is not found" }));
    EXPECT_EQ(Enables, (std::vector<bool> { false, true }));
    EXPECT_FALSE(Camera.IsVideoPlaying());
}

TEST_F(CamListTest, SearchCompleteReportsAndStartsAFoundCamera)
{
    Camera.URL = QString::fromStdString(Url()); // what a successful search leaves behind
    Loader.SearchComplete(&Camera, rvsrFound, true);
    EXPECT_EQ(Enables, std::vector<bool> { true });
    ASSERT_TRUE(WaitUntilText("Playing"));
    EXPECT_EQ(
        Status, (Texts { "Camera exists", "Playing video stream...", "Preparing to receive video...", "Playing" }));

    Forget();
    Loader.SearchComplete(&Camera, rvsrNotFound, false);
    EXPECT_EQ(Status, Texts { "Camera is not found" });
    EXPECT_EQ(Enables, std::vector<bool> {});
    EXPECT_TRUE(Camera.IsVideoPlaying()) << "a failed search starts and stops nothing";
}

TEST_F(CamListTest, RunningSearchIsStoppedAndItsEndHandledBeforeTheNextEntry)
{
    skerrow::test::SilentPort silent;
    LoadLines({ Line("Silent (foscam)", "", "127.0.0.1", silent.Port()), Line("Stream", Url()) });

    Choose(0);
    Choose(1);
    EXPECT_FALSE(Camera.IsSearchCamera());
    EXPECT_EQ(
        Status, (Texts { "Connecting to the camera...", kInWait + "Camera is not found", "Playing video stream..." }));
    EXPECT_EQ(Enables, (std::vector<bool> { false, true, true }));
    ASSERT_TRUE(WaitUntilText("Playing"));
}

TEST_F(CamListTest, ChoiceWhileTheCameraIsStoppingDoesNothing)
{
    LoadLines({ Line("Stream", Url()), Line("Hosted", "", "127.0.0.1", Server.Port()) });
    PlayEntry(0);

    Camera.Abort();
    ASSERT_TRUE(Camera.Aborting());
    Choose(1);
    EXPECT_EQ(Status, Texts {});
    EXPECT_EQ(Enables, std::vector<bool> {});
    EXPECT_TRUE(Camera.CameraHost.isEmpty());
    EXPECT_FALSE(Camera.IsSearchCamera());
}

TEST_F(CamListTest, EndingApplicationStartsNothingAfterTheWait)
{
    SetWebcams({ "Cam 1" });
    LoadLines({ Line("Stream", Url()), Line("Hosted", "", "127.0.0.1", Server.Port()) });
    OnText = [](const QString& text) {
        if (text == "Video stream is finished")
            SetApplicationTerminated(true);
    };
    const struct {
        const char* Name;
        int Index;
        Texts Expected;
    } cases[] = {
        { "listed camera", 2, { kInWait + "Video stream is finished" } },
        { "webcam", 0, { "Stopping video stream...", kInWait + "Video stream is finished" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        SetApplicationTerminated(false);
        PlayEntry(1);
        Choose(c.Index);
        EXPECT_EQ(Status, c.Expected);
        EXPECT_EQ(Enables, std::vector<bool> {});
        EXPECT_FALSE(Camera.IsVideoPlaying());
        EXPECT_FALSE(Camera.IsSearchCamera());
        EXPECT_TRUE(Camera.CameraHost.isEmpty());
    }
}

TEST_F(CamListTest, IndexPastTheLastEntryRaisesAfterTheStreamWasStopped)
{
    LoadLines({ Line("Stream", Url()) });
    PlayEntry(0);

    EXPECT_THROW(Choose(1), std::out_of_range);
    EXPECT_FALSE(Camera.IsVideoPlaying());
    EXPECT_EQ(Status, Texts { kInWait + "Video stream is finished" });
    EXPECT_EQ(Enables, std::vector<bool> {});
}

TEST_F(CamListTest, StreamHandlersReportAndPassTheEventOn)
{
    Texts forwarded;
    Loader.OnVideoStart = [&](QObject* s) { forwarded.push_back(s == &Camera ? "video start" : "?"); };
    Loader.OnStartVideoStream = [&](QObject* s) { forwarded.push_back(s == &Camera ? "first frame" : "?"); };
    Loader.OnEndVideoStream
        = [&](QObject* s, int st) { forwarded.push_back((s == &Camera ? "end " : "? ") + std::to_string(st)); };
    QObject stranger;
    const struct {
        const char* Name;
        std::function<void(QObject*)> Raise;
        std::string Text;
        std::string Forwarded;
    } cases[] = {
        { "video start", [&](QObject* s) { Loader.DoOnVideoStart(s); }, "Preparing to receive video...",
            "video start" },
        { "first frame", [&](QObject* s) { Loader.DoOnStartVideoStream(s); }, "Playing", "first frame" },
        { "normal end", [&](QObject* s) { Loader.DoOnEndVideoStream(s, rvssOK); }, "Video stream is finished",
            "end 0" },
        { "failed end", [&](QObject* s) { Loader.DoOnEndVideoStream(s, rvssStreamLost); }, "Video stream error",
            "end 3" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Forget();
        forwarded.clear();
        c.Raise(&Camera);
        EXPECT_EQ(Status, Texts { c.Text });
        EXPECT_EQ(forwarded, Texts { c.Forwarded });

        Forget();
        forwarded.clear();
        try {
            c.Raise(&stranger);
            ADD_FAILURE() << "a sender of another class was taken as a camera";
        } catch (const rtl::EInvalidCast& e) {
            EXPECT_STREQ(e.what(), "Invalid class typecast");
        }
        EXPECT_EQ(Status, Texts {});
        EXPECT_EQ(forwarded, Texts {});
    }

    TCamListLoader unbound;
    unbound.DoOnEndVideoStream(&Camera, rvssOK);
    unbound.SearchComplete(&Camera, rvsrNotFound, true);
}

TEST(CamListModule, InitializationMakesOneControllerAndFinalizationMayRepeat)
{
    CamListInitialization();
    TCamListLoader* first = CamListLoader.get();
    ASSERT_NE(first, nullptr);
    CamListInitialization();
    EXPECT_EQ(CamListLoader.get(), first);
    CamListFinalization();
    EXPECT_EQ(CamListLoader.get(), nullptr);
    CamListFinalization();
    CamListInitialization(); // left for the program's end, which must free it quietly
    EXPECT_NE(CamListLoader.get(), nullptr);
}

} // namespace
