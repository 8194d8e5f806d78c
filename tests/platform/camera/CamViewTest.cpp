// The camera view: when its paint hook runs, what it draws, and how often.

#include "platform/camera/CameraOutput.h"
#include "platform/camera/RVCamView.h"
#include "platform/camera/RVCamera.h"
#include "tests/platform/camera/CameraTestKit.h"

#include <gtest/gtest.h>

#include <QImage>

using namespace camtest;

namespace
{

std::shared_ptr<const TRVMBitmap> BlueFrame(int w, int h)
{
    auto frame = std::make_shared<TRVMBitmap>(w, h);
    for (size_t i = 0; i < frame->ByteCount(); i += 4) {
        frame->Data()[i] = 255;
        frame->Data()[i + 3] = 255;
    }
    return frame;
}

class CamView : public WithApp, public ::testing::Test
{
protected:
    void SetUp() override
    {
        App();
        View.resize(200, 200);
        View.OnPaint = [this](QObject* sender, TRVVideoFrame* frame, QPainter* canvas, bool& canDraw) {
            ++Paints;
            EXPECT_EQ(sender, &View);
            EXPECT_NE(canvas, nullptr);
            FrameWidth = frame->Width();
            frame->SetPenColor({ 255, 0, 0 });
            frame->MoveTo(20, 0);
            frame->LineTo(20, 20);
            canDraw = DrawFrame;
        };
    }

    TRVCamView View;
    int Paints = 0;
    int FrameWidth = 0;
    bool DrawFrame = true;
};

TEST_F(CamView, HookRunsOnlyOnceAFrameArrivedAndItsLinesAreScaledWithThePicture)
{
    QImage before = View.grab().toImage();
    EXPECT_EQ(Paints, 0);
    EXPECT_EQ(before.pixelColor(100, 100), QColor(Qt::black));

    View.ShowFrame(BlueFrame(40, 20));
    const QImage shown = View.grab().toImage();
    EXPECT_EQ(Paints, 1);
    EXPECT_EQ(FrameWidth, 40); // the camera's own size, not the window's
    // 40 x 20 fills 200 x 100 in the middle of 200 x 200; the line at x = 20 lands at 100.
    EXPECT_EQ(shown.pixelColor(100, 10), QColor(Qt::black));
    EXPECT_EQ(shown.pixelColor(30, 100).blue(), 255);
    EXPECT_EQ(shown.pixelColor(30, 100).red(), 0);
    EXPECT_GT(shown.pixelColor(102, 100).red(), 200);

    // Each paint starts from the frame again: no line left from a previous paint.
    View.OnPaint = [&](QObject*, TRVVideoFrame*, QPainter*, bool&) { ++Paints; };
    const QImage clean = View.grab().toImage();
    EXPECT_LT(clean.pixelColor(102, 100).red(), 50);
}

TEST_F(CamView, ClearingCanDrawFrameLeavesThePictureUndrawn)
{
    DrawFrame = false;
    View.ShowFrame(BlueFrame(40, 20));
    const QImage shown = View.grab().toImage();
    EXPECT_EQ(Paints, 1);
    EXPECT_NE(shown.pixelColor(30, 100).blue(), 255);
}

TEST_F(CamView, FramesFasterThanPaintsAskForOneRepaint)
{
    View.show();
    WaitUntil([] { return false; }, std::chrono::milliseconds(50));
    Paints = 0;
    for (int i = 0; i < 50; ++i)
        View.ShowFrame(BlueFrame(40, 20));
    WaitUntil([&] { return Paints > 0; }, std::chrono::seconds(5));
    WaitUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(Paints, 1);
}

TEST_F(CamView, PictureKeepsItsAspectRatio)
{
    struct Case {
        QSize Picture;
        QRect Area, Expected;
    };
    const std::vector<Case> cases = {
        { { 1920, 1080 }, { 0, 0, 640, 480 }, { 0, 60, 640, 360 } },
        { { 640, 480 }, { 0, 0, 1000, 480 }, { 180, 0, 640, 480 } },
        { { 0, 0 }, { 0, 0, 100, 100 }, {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(TRVCamView::PictureRect(c.Picture, c.Area), c.Expected);
}

TEST_F(CamView, ViewOutlivesOrLeavesItsCamera)
{
    auto camera = std::make_unique<TRVCamera>();
    View.SetVideoSource(camera.get());
    EXPECT_EQ(View.VideoSource(), camera.get());
    camera.reset();
    EXPECT_EQ(View.VideoSource(), nullptr);
    {
        TRVCamera other;
        TRVCamView second;
        second.SetVideoSource(&other);
        second.SetVideoSource(nullptr);
        EXPECT_TRUE(other.Output()->Views().empty());
    }
}

} // namespace
