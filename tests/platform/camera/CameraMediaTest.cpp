// The camera component playing local files and RTSP cameras on 127.0.0.1.

#include "platform/camera/RVCamView.h"
#include "platform/camera/RVCamera.h"
#include "tests/platform/camera/CameraTestKit.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <atomic>
#include <cstdint>
#include <mutex>

using namespace camtest;

namespace
{

// Ten frames of 160 x 120 at 10 frames a second, made by the ffmpeg tool.
QString MakeClip(const QTemporaryDir& dir, const QString& name, const QStringList& codec)
{
    const QString path = dir.filePath(name);
    std::vector<std::string> args { "ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
        "testsrc=size=160x120:rate=10", "-frames:v", "10" };
    for (const QString& c : codec)
        args.push_back(c.toStdString());
    args.push_back(path.toStdString());
    Child ffmpeg(args);
    return ffmpeg.Wait(std::chrono::seconds(60)) == 0 ? path : QString();
}

class CameraMedia : public WithApp, public ::testing::Test
{
protected:
    void SetUp() override
    {
        App();
        ShortBounds(Camera);
        Events.Attach(Camera);
    }
    TRVCamera Camera;
    Recorder Events;
};

TEST_F(CameraMedia, FilesPlayEveryFrameAtTheirPaceAndEndNormally)
{
    QTemporaryDir dir;
    const QString mjpeg = MakeClip(dir, "clip.avi", { "-c:v", "mjpeg" });
    const QString mpeg4 = MakeClip(dir, "clip b.mp4", { "-c:v", "mpeg4" });
    ASSERT_FALSE(mjpeg.isEmpty());
    ASSERT_FALSE(mpeg4.isEmpty());
    struct Case {
        QString Url;
        bool ByPlayVideoFile;
    };
    const std::vector<Case> cases = {
        { mjpeg, true },
        { mpeg4, false },
        { "file://" + QString(mpeg4).replace(" ", "%20"), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Url.toStdString());
        Events.Reset(Camera);
        const auto start = std::chrono::steady_clock::now();
        if (c.ByPlayVideoFile) {
            Camera.PlayVideoFile(c.Url);
        } else {
            Camera.URL = c.Url;
            Camera.PlayVideoStream();
        }
        Camera.WaitForVideo();
        EXPECT_EQ(Events.Frames, 10);
        EXPECT_EQ(Events.LastWidth, 160);
        EXPECT_EQ(Events.EndStatus, std::vector<int> { rvssOK }) << Camera.ErrorText().toStdString();
        EXPECT_EQ(Events.Events, (std::vector<std::string> { "VideoStart", "StartVideoStream", "EndVideoStream" }));
        // Ten frames at ten a second span 0.9 s; read as fast as possible they would not.
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(800));
    }
}

// FFmpeg's decoders hand the view their rows as they are converted: what it shows must be
// what it would show had it scaled the finished picture.
TEST_F(CameraMedia, DecodedPicturesShownAsIfScaledWhole)
{
    QTemporaryDir dir;
    const QString mpeg4 = MakeClip(dir, "clip.mp4", { "-c:v", "mpeg4" });
    ASSERT_FALSE(mpeg4.isEmpty());
    TRVCamView view;
    view.resize(90, 90); // smaller than the picture, so the view scales rows as they come
    view.show();
    view.SetVideoSource(&Camera);
    std::mutex lastLock;
    auto last = std::make_shared<TRVMBitmap>();
    Camera.OnGetImage = [&, record = Camera.OnGetImage](QObject* sender, TRVMBitmap* img) {
        {
            std::lock_guard lock(lastLock);
            last->Assign(*img);
        }
        record(sender, img);
    };
    Camera.PlayVideoFile(mpeg4);
    Camera.WaitForVideo();
    ASSERT_EQ(Events.Frames, 10);
    TRVCamView plain;
    plain.resize(view.size());
    plain.show();
    plain.ShowFrame(last);
    EXPECT_EQ(view.grab().toImage(), plain.grab().toImage());
}

TEST_F(CameraMedia, MissingAndBrokenFilesEndWithAnError)
{
    QTemporaryDir dir;
    QFile junk(dir.filePath("junk.avi"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, '\x5a'));
    junk.close();
    for (const QString& path : { dir.filePath("none.avi"), junk.fileName() }) {
        SCOPED_TRACE(path.toStdString());
        Events.Reset(Camera);
        Camera.PlayVideoFile(path);
        Camera.WaitForVideo();
        EXPECT_EQ(Events.Frames, 0);
        ASSERT_EQ(Events.EndStatus.size(), 1u);
        EXPECT_NE(Events.EndStatus[0], rvssOK);
        EXPECT_FALSE(Camera.ErrorText().isEmpty());
    }
}

// From 0 (black) to 1 (white), over the blue, green and red of every pixel.
double MeanBrightness(const TRVMBitmap& img)
{
    const size_t bytes = static_cast<size_t>(img.Width()) * static_cast<size_t>(img.Height()) * 4;
    if (bytes == 0)
        return 0;
    uint64_t sum = 0;
    for (size_t i = 0; i < bytes; ++i)
        sum += i % 4 == 3 ? 0 : img.Data()[i];
    return static_cast<double>(sum) / (static_cast<double>(bytes) / 4 * 3 * 255);
}

// GStreamer's RTSP server in a child process; skipped with the reason when it cannot run.
class RtspServer
{
public:
    bool Start(const QStringList& args, QString& reason)
    {
        std::vector<std::string> argv { "/usr/bin/python3", SKERROW_RTSP_SERVER };
        for (const QString& a : args)
            argv.push_back(a.toStdString());
        FChild = std::make_unique<Child>(argv);
        std::string line;
        if (FChild->Started() && FChild->ReadLine(line, std::chrono::seconds(30)) && line.rfind("PORT ", 0) == 0) {
            FPort = std::stoi(line.substr(5));
            return true;
        }
        const int code = FChild->Wait(std::chrono::seconds(5));
        reason = code == 77 ? "GStreamer's RTSP server is not installed"
                            : QString("the RTSP server did not start (exit %1)").arg(code);
        return false;
    }
    QString Url() const { return "rtsp://127.0.0.1:" + QString::number(FPort) + "/stream"; }

private:
    std::unique_ptr<Child> FChild;
    int FPort = 0;
};

TEST_F(CameraMedia, RtspCamerasPlayWithAndWithoutALogin)
{
    struct Case {
        const char* Codec;
        bool Login;
        QString Password;
        int Status;
    };
    const std::vector<Case> cases = {
        { "jpeg", false, "", rvssOK },
        { "h264", false, "", rvssOK },
        { "h264", true, "s3cr@t pw", rvssOK },
        { "jpeg", true, "wrong-secret", rvssAuthFailed },
        // Joined mid-group: the pictures before the first keyframe must not be shown.
        { "h264-late", false, "", rvssOK },
        // The same, and the parameter sets come only in the stream.
        { "h264-bare", false, "", rvssOK },
    };
    Camera.ConnectTimeout = std::chrono::seconds(20);
    Camera.ReadTimeout = std::chrono::seconds(10);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Codec) + (c.Login ? " login" : ""));
        RtspServer server;
        QString reason;
        QStringList args { c.Codec };
        if (c.Login)
            args += QStringList { "viewer", "s3cr@t pw" };
        if (!server.Start(args, reason))
            GTEST_SKIP() << "RTSP server unavailable: " << reason.toStdString();
        Events.Reset(Camera);
        Camera.URL = server.Url();
        Camera.UserName = c.Login ? "viewer" : "";
        Camera.UserPassword = c.Password;
        // The test picture is a small white ball on black; a picture decoded without its
        // keyframe is mostly grey.
        std::atomic<double> firstBrightness { -1 };
        Camera.OnGetImage = [&, record = Camera.OnGetImage](QObject* sender, TRVMBitmap* img) {
            if (Events.Frames == 0)
                firstBrightness = MeanBrightness(*img);
            record(sender, img);
        };
        Camera.PlayVideoStream();
        ASSERT_TRUE(WaitUntil([&] { return Events.Frames >= 3 || Events.Ended(); }, std::chrono::seconds(40)));
        Camera.Abort();
        Camera.WaitForVideo();
        EXPECT_EQ(Events.EndStatus, std::vector<int> { c.Status }) << Camera.ErrorText().toStdString();
        if (c.Status == rvssOK) {
            EXPECT_GE(Events.Frames, 3);
            EXPECT_EQ(Events.LastWidth, 320);
            EXPECT_EQ(Events.LastHeight, 240);
            EXPECT_GE(firstBrightness, 0.0);
            EXPECT_LT(firstBrightness, 0.2);
        }
        EXPECT_EQ(Camera.ErrorText().toStdString().find("wrong-secret"), std::string::npos);
    }
}

} // namespace
