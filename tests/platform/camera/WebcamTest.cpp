// Webcams against real V4L2 devices. A machine without any skips the device tests;
// tests/vm/run-webcam-tests.sh runs this program in a VM with two vivid cameras, where
// SKERROW_REQUIRE_WEBCAMS=2 turns a missing camera into a failure.

#include "platform/camera/AvDevices.h"
#include "platform/camera/RVCamera.h"
#include "platform/camera/RVWebCamDialog.h"
#include "platform/camera/V4l2Device.h"
#include "tests/platform/camera/CameraTestKit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <linux/videodev2.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdlib>
#include <filesystem>
#include <optional>

using namespace camtest;

namespace
{

int RequiredWebcams()
{
    const char* value = std::getenv("SKERROW_REQUIRE_WEBCAMS");
    return value ? std::atoi(value) : 0;
}

// The capture nodes, or a skip (a failure where webcams are required). "nodes" names the
// variable it declares, so it cannot stand in parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define REQUIRE_WEBCAMS(nodes, count)                                                                                  \
    const std::vector<TV4l2Node> nodes = ListCaptureNodes();                                                           \
    if (nodes.size() < static_cast<size_t>(count)) {                                                                   \
        ASSERT_EQ(RequiredWebcams(), 0) << "the VM's webcams are missing";                                             \
        GTEST_SKIP() << "no webcam on this machine (" << (count) << " needed)";                                        \
    }
// NOLINTEND(bugprone-macro-parentheses)

class EnvScope
{
public:
    EnvScope(const char* name, const QString& value)
        : FName(name)
    {
        if (const char* old = std::getenv(name))
            FOld = old;
        setenv(name, value.toLocal8Bit().constData(), 1);
    }
    ~EnvScope()
    {
        if (FOld)
            setenv(FName, FOld->c_str(), 1);
        else
            unsetenv(FName);
    }

private:
    const char* FName;
    std::optional<std::string> FOld;
};

std::vector<std::string> VideoNodeFiles()
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator("/dev")) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("video", 0) == 0)
            files.push_back(entry.path().string());
    }
    return files;
}

std::optional<TV4l2Control> FindControl(const std::string& path, const std::string& name)
{
    for (const auto& c : TV4l2Device(path).Controls()) {
        if (c.Name == name)
            return c;
    }
    return std::nullopt;
}

// vivid's control that makes the camera deliver no picture at all while it is 100.
class SilentWebcam
{
public:
    explicit SilentWebcam(const std::string& path)
        : FDevice(path)
        , FControl(FindControl(path, "Percentage of Dropped Buffers"))
    {
        if (FControl)
            FDevice.Set(FControl->Id, 100);
    }
    ~SilentWebcam()
    {
        if (FControl)
            FDevice.Set(FControl->Id, 0);
    }
    bool Works() const { return FControl.has_value(); }

private:
    TV4l2Device FDevice;
    std::optional<TV4l2Control> FControl;
};

class Webcam : public WithApp, public ::testing::Test
{
protected:
    void SetUp() override
    {
        ShortBounds(Camera);
        Camera.ReadTimeout = std::chrono::milliseconds(8000); // an emulated machine is slow
        Camera.DeviceType = rvdtWebCamera;
        Events.Attach(Camera);
    }
    void TearDown() override
    {
        Camera.Abort();
        Camera.WaitForVideo();
    }
    bool PlayUntilFrames(TRVCamera& camera, Recorder& events, int frames)
    {
        camera.PlayVideoStream();
        return WaitUntil([&] { return events.Frames >= frames || events.Ended(); }, std::chrono::seconds(60))
            && !events.Ended();
    }

    TRVCamera Camera;
    Recorder Events;
};

TEST_F(Webcam, ListingSkipsWhatIsNotACaptureDevice)
{
    QTemporaryDir dir;
    QFile(dir.filePath("video0")).open(QIODevice::WriteOnly);
    std::filesystem::create_symlink("/dev/null", dir.filePath("video1").toStdString());
    std::filesystem::create_directory(dir.filePath("video2").toStdString());
    QStringList list { "stale" };
    {
        EnvScope scope("SKERROW_VIDEO_DEVICE_DIR", dir.path());
        Camera.FillVideoDeviceList(list);
    }
    EXPECT_TRUE(list.isEmpty());
    EnvScope missing("SKERROW_VIDEO_DEVICE_DIR", dir.filePath("gone"));
    Camera.FillVideoDeviceList(list);
    EXPECT_TRUE(list.isEmpty());
}

TEST_F(Webcam, ListsCaptureDevicesByNumberWithTheirNames)
{
    REQUIRE_WEBCAMS(nodes, 1);
    if (RequiredWebcams() > 0) {
        EXPECT_EQ(nodes.size(), static_cast<size_t>(RequiredWebcams()));
        // vivid adds output and metadata nodes to each camera: none of them is listed.
        EXPECT_GT(VideoNodeFiles().size(), nodes.size());
    }
    QStringList list;
    Camera.FillVideoDeviceList(list);
    ASSERT_EQ(list.size(), static_cast<qsizetype>(nodes.size()));
    for (size_t i = 0; i < nodes.size(); ++i) {
        EXPECT_EQ(list[static_cast<qsizetype>(i)].toStdString(), nodes[i].Name);
        EXPECT_FALSE(nodes[i].Name.empty());
    }

    // Numbers, not names, give the order: video9 before video10.
    std::string other;
    for (const std::string& file : VideoNodeFiles()) {
        if (std::none_of(nodes.begin(), nodes.end(), [&](const TV4l2Node& n) { return n.Path == file; }))
            other = file;
    }
    if (nodes.size() < 2 || other.empty())
        return;
    QTemporaryDir dir;
    auto link = [&](const std::string& target, const char* name) {
        std::filesystem::create_symlink(target, dir.filePath(name).toStdString());
    };
    link(nodes[0].Path, "video10");
    link(nodes[1].Path, "video9");
    link(other, "video2");
    link(nodes[0].Path, "videoX");
    EnvScope scope("SKERROW_VIDEO_DEVICE_DIR", dir.path());
    const std::vector<TV4l2Node> linked = ListCaptureNodes();
    ASSERT_EQ(linked.size(), 2u);
    EXPECT_EQ(linked[0].Path, dir.filePath("video9").toStdString());
    EXPECT_EQ(linked[1].Path, dir.filePath("video10").toStdString());
}

TEST_F(Webcam, PlaysFramesAndAbortEndsItAtOnce)
{
    REQUIRE_WEBCAMS(nodes, 1);
    for (const int index : { 0, static_cast<int>(nodes.size()) - 1 }) {
        SCOPED_TRACE(index);
        Events.Reset(Camera);
        Camera.VideoDeviceIndex = index;
        ASSERT_TRUE(PlayUntilFrames(Camera, Events, 3)) << Camera.ErrorText().toStdString();
        EXPECT_GT(Events.LastWidth, 0);
        EXPECT_EQ(Camera.GetSnapShot()->Width(), Events.LastWidth);
        EXPECT_EQ(Camera.GetSnapShot()->Height(), Events.LastHeight);
        Camera.Abort();
        Camera.WaitForVideo();
        EXPECT_FALSE(Camera.IsVideoPlaying());
        EXPECT_EQ(Events.Events, (std::vector<std::string> { "VideoStart", "StartVideoStream", "EndVideoStream" }));
        EXPECT_EQ(Events.EndStatus, std::vector<int> { rvssOK });
        EXPECT_EQ(Events.FramesOffUiThread, Events.Frames);
    }
    // Stopped while it opens the device, before any frame.
    Events.Reset(Camera);
    Camera.PlayVideoStream();
    Camera.Abort();
    Camera.WaitForVideo();
    EXPECT_EQ(Events.EndStatus, std::vector<int> { rvssOK });
    EXPECT_TRUE(Camera.ErrorText().isEmpty());

    // Stopped while it waits for a picture that does not come.
    SilentWebcam silent(nodes[0].Path);
    if (!silent.Works())
        return;
    Events.Reset(Camera);
    Camera.VideoDeviceIndex = 0;
    Camera.PlayVideoStream();
    ASSERT_TRUE(WaitUntil([&] { return !Events.Events.empty(); }));
    QThread::msleep(200);
    Camera.Abort();
    EXPECT_TRUE(WaitUntil([&] { return Events.Ended(); }, std::chrono::seconds(5)));
    EXPECT_EQ(Events.EndStatus, std::vector<int> { rvssOK });
    EXPECT_EQ(Events.Frames, 0);
}

TEST_F(Webcam, WebcamThatSendsNothingEndsWithAnError)
{
    REQUIRE_WEBCAMS(nodes, 1);
    SilentWebcam silent(nodes[0].Path);
    if (!silent.Works())
        GTEST_SKIP() << "this webcam cannot be silenced by a control";
    Camera.ReadTimeout = std::chrono::milliseconds(1500);
    Camera.PlayVideoStream();
    ASSERT_TRUE(WaitUntil([&] { return Events.Ended(); }, std::chrono::seconds(30)));
    EXPECT_EQ(Events.EndStatus, std::vector<int> { rvssStreamLost });
    EXPECT_NE(Camera.ErrorText().indexOf("stopped sending"), -1) << Camera.ErrorText().toStdString();
}

// The capture inputs are not linked: they come with the first webcam opened.
TEST(WebcamInputs, LoadOnDemand)
{
    ASSERT_TRUE(RegisterCaptureDevices());
    EXPECT_NE(av_find_input_format("video4linux2"), nullptr);
    EXPECT_TRUE(RegisterCaptureDevices());
}

TEST_F(Webcam, MissingOrBusyWebcamEndsWithAnErrorAndAClearReason)
{
    Camera.VideoDeviceIndex = static_cast<int>(ListCaptureNodes().size());
    Camera.PlayVideoStream();
    Camera.WaitForVideo();
    EXPECT_EQ(Events.EndStatus, std::vector<int> { rvssNoDevice });
    EXPECT_FALSE(Camera.ErrorText().isEmpty());

    REQUIRE_WEBCAMS(nodes, 1);
    Events.Reset(Camera);
    Camera.VideoDeviceIndex = 0;
    ASSERT_TRUE(PlayUntilFrames(Camera, Events, 2)) << Camera.ErrorText().toStdString();
    TRVCamera second;
    ShortBounds(second);
    second.DeviceType = rvdtWebCamera;
    Recorder secondEvents;
    secondEvents.Attach(second);
    second.PlayVideoStream();
    second.WaitForVideo();
    EXPECT_EQ(secondEvents.EndStatus, std::vector<int> { rvssConnectFailed });
    EXPECT_NE(second.ErrorText().indexOf("busy"), -1) << second.ErrorText().toStdString();
    // The first one plays on.
    const int before = Events.Frames;
    EXPECT_TRUE(WaitUntil([&] { return Events.Frames > before; }, std::chrono::seconds(30)));
    EXPECT_FALSE(Events.Ended());
}

TEST_F(Webcam, ControlsAreReadAndSet)
{
    REQUIRE_WEBCAMS(nodes, 1);
    TV4l2Device device(nodes[0].Path);
    const std::vector<TV4l2Control> controls = device.Controls();
    auto find = [&](const char* name) -> const TV4l2Control* {
        for (const auto& c : controls) {
            if (c.Name == name)
                return &c;
        }
        return nullptr;
    };
    const TV4l2Control* brightness = find("Brightness");
    ASSERT_NE(brightness, nullptr);
    EXPECT_EQ(brightness->Type, TV4l2Control::Kind::Integer);
    EXPECT_LT(brightness->Minimum, brightness->Maximum);
    const int32_t value = brightness->Minimum + brightness->Step;
    device.Set(brightness->Id, value);
    EXPECT_EQ(TV4l2Device(nodes[0].Path).Get(brightness->Id), value);
    device.Set(brightness->Id, brightness->Default);
    EXPECT_EQ(device.Get(brightness->Id), brightness->Default);
    EXPECT_THROW(device.Set(0x7fffffff, 1), std::runtime_error);
    if (RequiredWebcams() > 0) {
        // vivid offers every kind the dialog shows.
        for (const auto kind : { TV4l2Control::Kind::Boolean, TV4l2Control::Kind::Menu, TV4l2Control::Kind::Button })
            EXPECT_TRUE(std::any_of(controls.begin(), controls.end(), [&](const auto& c) { return c.Type == kind; }));
        for (const auto& c : controls) {
            if (c.Type == TV4l2Control::Kind::Menu) {
                EXPECT_FALSE(c.MenuItems.empty()) << c.Name;
            }
        }
    }
}

TEST_F(Webcam, DialogChangesControlsLiveAndPutsBackTheDefaults)
{
    REQUIRE_WEBCAMS(nodes, 1);
    TV4l2Device device(nodes[0].Path);
    TV4l2Control brightness;
    for (const auto& c : device.Controls()) {
        if (c.Name == "Brightness")
            brightness = c;
    }
    ASSERT_NE(brightness.Id, 0u);
    device.Set(brightness.Id, brightness.Minimum);

    Camera.VideoDeviceIndex = 0;
    TRVWebCamDialog dialog;
    dialog.Camera = &Camera;
    int32_t shownAtOpen = -1;
    int32_t afterSlide = -1;
    int32_t afterDefaults = -1;
    bool found = false;
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!form)
            return;
        auto* slider = form->findChild<QSlider*>("Brightness");
        auto* defaults = form->findChild<QPushButton*>("ButtonDefaults");
        if (slider && defaults) {
            found = true;
            shownAtOpen = slider->value();
            slider->setValue(brightness.Minimum + 2 * brightness.Step);
            afterSlide = device.Get(brightness.Id);
            defaults->click();
            afterDefaults = device.Get(brightness.Id);
        }
        form->reject();
    });
    EXPECT_TRUE(dialog.Execute());
    ASSERT_TRUE(found);
    EXPECT_EQ(shownAtOpen, brightness.Minimum);
    EXPECT_EQ(afterSlide, brightness.Minimum + 2 * brightness.Step);
    EXPECT_EQ(afterDefaults, brightness.Default);
}

TEST_F(Webcam, DialogShowsNothingForANetworkCameraOrAnIndexWithoutWebcam)
{
    const int count = static_cast<int>(ListCaptureNodes().size());
    struct Case {
        TRVDeviceType Type;
        int Index;
        bool WithCamera;
    };
    for (const Case& c : { Case { rvdtIPCamera, 0, true }, Case { rvdtWebCamera, count, true },
             Case { rvdtWebCamera, -1, true }, Case { rvdtWebCamera, 0, false } }) {
        SCOPED_TRACE(c.Index);
        Camera.DeviceType = c.Type;
        Camera.VideoDeviceIndex = c.Index;
        TRVWebCamDialog dialog;
        dialog.Camera = c.WithCamera ? &Camera : nullptr;
        bool shown = false;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto* form = QApplication::activeModalWidget()) {
                shown = true;
                form->close();
            }
        });
        closer.start(0);
        EXPECT_FALSE(dialog.Execute());
        EXPECT_FALSE(shown);
    }
}

// Last: the disconnected camera comes back only once every handle on it is closed.
TEST_F(Webcam, UnpluggedWhilePlayingEndsWithAnError)
{
    REQUIRE_WEBCAMS(nodes, 1);
    const std::optional<TV4l2Control> disconnect = FindControl(nodes.back().Path, "Disconnect");
    if (!disconnect || disconnect->Type != TV4l2Control::Kind::Button)
        GTEST_SKIP() << "this webcam cannot be unplugged by a control";
    Camera.VideoDeviceIndex = static_cast<int>(nodes.size()) - 1;
    ASSERT_TRUE(PlayUntilFrames(Camera, Events, 2)) << Camera.ErrorText().toStdString();
    TV4l2Device(nodes.back().Path).Set(disconnect->Id, 1);
    ASSERT_TRUE(WaitUntil([&] { return Events.Ended(); }, std::chrono::seconds(30)));
    EXPECT_EQ(Events.EndStatus, std::vector<int> { rvssStreamLost });
    EXPECT_NE(Camera.ErrorText().indexOf("disconnected"), -1) << Camera.ErrorText().toStdString();
}

} // namespace
