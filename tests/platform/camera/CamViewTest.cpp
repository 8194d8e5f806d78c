// The camera view: when its paint hook runs, what it draws, and how often.

#include "platform/camera/CameraOutput.h"
#include "platform/camera/JpegDecoder.h"
#include "platform/camera/RVCamView.h"
#include "platform/camera/RVCamera.h"
#include "tests/platform/camera/CameraTestKit.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QImage>
#include <QPaintEvent>
#include <QPixmap>
#include <QScreen>

#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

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
            ++Hooks;
            EXPECT_EQ(sender, &View);
            EXPECT_EQ(canvas, nullptr);
            FrameWidth = frame->Width();
            frame->SetPenColor({ 255, 0, 0 });
            frame->MoveTo(20, 0);
            frame->LineTo(20, 20);
            canDraw = DrawFrame;
        };
        View.installEventFilter(&Paints);
    }

    struct PaintCounter : QObject {
        int Count = 0;
        QRegion Last; // what the last paint covered
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint) {
                ++Count;
                Last = static_cast<QPaintEvent*>(e)->region();
            }
            return false;
        }
    };

    TRVCamView View;
    PaintCounter Paints;
    int Hooks = 0;
    int FrameWidth = 0;
    bool DrawFrame = true;
};

std::shared_ptr<TRVMBitmap> NoiseFrame(int w, int h, unsigned seed)
{
    std::mt19937 rng(seed);
    auto frame = std::make_shared<TRVMBitmap>(w, h);
    for (size_t i = 0; i < frame->ByteCount(); ++i)
        frame->Data()[i] = (i % 4 == 3) ? 255 : static_cast<uint8_t>(rng());
    return frame;
}

// The frame's rows handed over as a decoder does: 0 first, then 16 at a time.
void FeedRows(TRVCamView& view, const TRVMBitmap& frame)
{
    view.FrameRows(frame, 0);
    for (int32_t rows = 16;; rows += 16) {
        view.FrameRows(frame, std::min(rows, frame.Height()));
        if (rows >= frame.Height())
            break;
    }
}

TEST_F(CamView, FrameScaledWhileDecodedLooksAsOneScaledWhenShown)
{
    TRVCamView plain;
    plain.resize(View.size());
    const auto line = [](QObject*, TRVVideoFrame* frame, QPainter*, bool&) {
        frame->SetPenColor({ 255, 0, 0 });
        frame->MoveTo(20, 0);
        frame->LineTo(300, 200);
    };
    View.OnPaint = plain.OnPaint = line;
    const auto a = NoiseFrame(403, 301, 1);
    const auto b = NoiseFrame(403, 301, 2);

    FeedRows(View, *a);
    View.ShowFrame(a);
    plain.ShowFrame(a);
    EXPECT_EQ(View.grab().toImage(), plain.grab().toImage());

    // Rows of one buffer, then another frame shown (that decode failed): the shown one counts.
    FeedRows(View, *a);
    View.ShowFrame(b);
    plain.ShowFrame(b);
    EXPECT_EQ(View.grab().toImage(), plain.grab().toImage());

    // A hook that puts another picture under its lines, as "Show" does.
    const auto replace = [b](QObject*, TRVVideoFrame* frame, QPainter*, bool&) { frame->AssignFrame(*b); };
    View.OnPaint = plain.OnPaint = replace;
    FeedRows(View, *a);
    View.ShowFrame(a);
    plain.ShowFrame(a);
    EXPECT_EQ(View.grab().toImage(), plain.grab().toImage());
}

TEST(JpegDecoder, TellsOnlyRowsThatAreFinal)
{
    const auto source = NoiseFrame(97, 75, 3);
    tjhandle encoder = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    ASSERT_EQ(tjCompress2(encoder, source->Data(), 97, 97 * 4, 75, TJPF_BGRA, &jpeg, &size, TJSAMP_420, 80, 0), 0);
    tjDestroy(encoder);
    TJpegDecoder decoder;
    TRVMBitmap frame;
    std::vector<int32_t> told;
    std::vector<std::vector<uint8_t>> seen; // each told row as it was when told
    const auto result = decoder.Decode(jpeg, size, frame, [&](const TRVMBitmap& f, int32_t rows) {
        EXPECT_EQ(&f, &frame);
        for (auto y = static_cast<int32_t>(seen.size()); y < rows; ++y)
            seen.emplace_back(
                f.Data() + static_cast<size_t>(y) * 97 * 4, f.Data() + static_cast<size_t>(y + 1) * 97 * 4);
        told.push_back(rows);
    });
    tjFree(jpeg);
    ASSERT_EQ(result, TJpegDecoder::Result::Ok);
    ASSERT_EQ(frame.Width(), 97);
    ASSERT_EQ(frame.Height(), 75);
    ASSERT_GE(told.size(), 2u);
    EXPECT_EQ(told.front(), 0);
    EXPECT_EQ(told.back(), 75);
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    ASSERT_EQ(seen.size(), 75u);
    for (size_t y = 0; y < seen.size(); ++y)
        EXPECT_EQ(std::memcmp(seen[y].data(), frame.Data() + y * 97 * 4, 97 * 4), 0) << "row " << y;
    // A picture that is not whole is refused before any row is told but the first.
    told.clear();
    EXPECT_EQ(decoder.Decode(frame.Data(), 100, frame, [&](const TRVMBitmap&, int32_t rows) { told.push_back(rows); }),
        TJpegDecoder::Result::NotJpeg);
    EXPECT_EQ(told, std::vector<int32_t> { 0 });
}

TEST_F(CamView, HookDrawsOnceOnEachFrameAndItsLinesAreScaledWithThePicture)
{
    const QImage before = View.grab().toImage();
    EXPECT_EQ(Hooks, 0);
    EXPECT_EQ(before.pixelColor(100, 100), QColor(Qt::black));

    struct Case {
        int Width, Height;
        QPoint Line; // a point of the line x = 20 on screen
    };
    // 40 x 20 fills 200 x 100 in the middle of 200 x 200 (x = 20 lands at 100); 400 x 200
    // is made smaller (x = 20 lands at 10).
    for (const Case& c : { Case { 40, 20, { 102, 100 } }, Case { 400, 200, { 10, 52 } } }) {
        SCOPED_TRACE(c.Width);
        Hooks = 0;
        const auto frame = BlueFrame(c.Width, c.Height);
        View.ShowFrame(frame);
        EXPECT_EQ(Hooks, 1);
        EXPECT_EQ(FrameWidth, c.Width); // the camera's own size, not the window's
        const QImage shown = View.grab().toImage();
        const QImage again = View.grab().toImage();
        EXPECT_EQ(Hooks, 1); // a repaint without a new frame draws what was made
        EXPECT_EQ(shown, again);
        EXPECT_EQ(shown.pixelColor(100, 10), QColor(Qt::black));
        EXPECT_EQ(shown.pixelColor(150, 100).blue(), 255);
        EXPECT_EQ(shown.pixelColor(150, 100).red(), 0);
        EXPECT_GT(shown.pixelColor(c.Line).red(), 80) << c.Line.x();
        // The camera's frame, which the snapshot shares, has no line on it.
        EXPECT_EQ(frame->Data()[(5 * static_cast<size_t>(c.Width) + 20) * 4 + 2], 0);
    }

    // Each frame starts clean: no line left from the frame before.
    View.OnPaint = [&](QObject*, TRVVideoFrame*, QPainter*, bool&) { ++Hooks; };
    View.ShowFrame(BlueFrame(400, 200));
    const QImage clean = View.grab().toImage();
    EXPECT_LT(clean.pixelColor(10, 52).red(), 50);
}

TEST_F(CamView, ClearingCanDrawFrameLeavesThePictureUndrawn)
{
    DrawFrame = false;
    View.ShowFrame(BlueFrame(40, 20));
    const QImage shown = View.grab().toImage();
    EXPECT_EQ(Hooks, 1);
    EXPECT_NE(shown.pixelColor(30, 100).blue(), 255);
}

TEST_F(CamView, FramesFasterThanPaintsAskForOneRepaint)
{
    View.show();
    WaitUntil([] { return false; }, std::chrono::milliseconds(50));
    Paints.Count = 0;
    for (int i = 0; i < 50; ++i)
        View.ShowFrame(BlueFrame(40, 20));
    EXPECT_EQ(Hooks, 50);
    WaitUntil([&] { return Paints.Count > 0; }, std::chrono::seconds(5));
    WaitUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(Paints.Count, 1);
}

// From frame to frame only the picture is repainted; where a picture of another shape
// was before is cleared. Read back from what the window system was given.
TEST_F(CamView, RepaintsThePictureAndClearsWhereItWas)
{
    View.resize(200, 100);
    View.show();
    const auto show = [&](std::shared_ptr<const TRVMBitmap> frame) {
        Paints.Count = 0;
        View.ShowFrame(std::move(frame));
        return WaitUntil([&] { return Paints.Count > 0; }, std::chrono::seconds(5));
    };
    const auto blueAt = [&](int x, int y) {
        return View.screen()
            ->grabWindow(View.winId())
            .toImage()
            .pixelColor(View.mapTo(View.window(), QPoint(x, y)))
            .blue();
    };
    ASSERT_TRUE(show(BlueFrame(200, 50))); // the whole width, rows 25 to 74
    EXPECT_EQ(blueAt(150, 50), 255);
    ASSERT_TRUE(show(BlueFrame(100, 100))); // columns 50 to 149
    EXPECT_EQ(blueAt(150, 50), 0);
    EXPECT_EQ(blueAt(100, 50), 255);
    ASSERT_TRUE(show(NoiseFrame(100, 100, 3)));
    EXPECT_EQ(Paints.Last, QRegion(50, 0, 100, 100));
    EXPECT_EQ(blueAt(150, 50), 0);
    EXPECT_NE(blueAt(100, 50), 255);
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
