// The about box moved to a screen of twice the DPI: an offscreen display with two screens
// (this program's own, so the other tests keep their single screen).

#include "about/about.h"
#include "platform/os/AppGlobals.h"

#include "tests/support/QtTestEnv.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

// Runs before the test program's QApplication is made.
class TwoScreens : public ::testing::Environment
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        const QString path = Dir.path() + QStringLiteral("/screens.json");
        testenv::TFolders::Write(path,
            // The first screen by name is the primary one.
            R"({"screens": [
                {"name": "a-single", "x": 0, "y": 0, "width": 1280, "height": 1024, "logicalDpi": 96, "dpr": 1},
                {"name": "b-double", "x": 1280, "y": 0, "width": 1280, "height": 1024, "logicalDpi": 96, "dpr": 2}
            ]})");
        setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + path).toLocal8Bit().constData(), 1);
        testenv::App();
    }
    QTemporaryDir Dir;
};
const auto* const kScreens = ::testing::AddGlobalTestEnvironment(new TwoScreens);

QScreen* ScreenOfRatio(qreal ratio)
{
    for (QScreen* s : QGuiApplication::screens())
        if (qFuzzyCompare(s->devicePixelRatio(), ratio))
            return s;
    return nullptr;
}

TEST(AboutBoxDpi, AnotherDpiRestartsTheAnimationAndSpeedsTheSlideTimer)
{
    testenv::TFolders folders;
    AppProduct = QStringLiteral("Skerrow");
    QScreen* single = ScreenOfRatio(1);
    QScreen* twice = ScreenOfRatio(2);
    ASSERT_TRUE(single && twice) << "the offscreen display did not take the two screens";
    ASSERT_EQ(QGuiApplication::primaryScreen(), single);

    QPointer<TAboutBox> box = new TAboutBox();
    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box.data()));
    QTest::mouseDClick(box->VirtualImage1, Qt::LeftButton);
    EXPECT_EQ(box->TimerEgg->interval(), 5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !box->TimerEgg->isActive(); }, 20000));
    QTest::mouseDClick(box->ImageEgg, Qt::LeftButton);

    // Through the window system: the window lands on the other screen.
    box->windowHandle()->setScreen(twice);
    box->move(twice->geometry().center() - QPoint(box->width() / 2, box->height() / 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->screen() == twice; }, 5000));
    // Cells stay 8 x 12 device pixels: 892 x 748 take 111.5 x 62.3 of them.
    EXPECT_EQ(box->Surface().size(), QSize(892, 748));
    EXPECT_EQ(box->Grid().matrixWidth, 112);
    EXPECT_EQ(box->Grid().matrixHeight, 63);
    EXPECT_EQ(MatrixState.DropCount, 224);
    EXPECT_EQ(box->Image2->pixmap().size(), QSize(688, 210)) << "the logo drawn anew for the new DPI";
    EXPECT_TRUE(box->tmTimer->isActive());

    // On the screen the rain reaches the right and bottom edges, where less than a cell shows.
    const int32_t& ticks = MatrixState.MatrixTickCount;
    const QSize device = box->size() * 2;
    auto litAlong = [&](bool right) {
        // The offscreen screen's grab has logical pixels only; the window's own picture has them all.
        const QImage shot = box->grab().toImage();
        EXPECT_EQ(shot.size(), device);
        const QRect strip = right ? QRect(device.width() - 4, 0, 4, device.height())
                                  : QRect(0, device.height() - 4, device.width(), 4);
        for (int y = strip.top(); y <= strip.bottom(); ++y)
            for (int x = strip.left(); x <= strip.right(); ++x)
                if ((shot.pixel(x, y) & 0xFFFFFF) != 0)
                    return true;
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 200 || (litAlong(true) && litAlong(false)); }, 60000));
    EXPECT_TRUE(litAlong(true)) << "right edge dark after " << ticks << " ticks";
    EXPECT_TRUE(litAlong(false)) << "bottom edge dark after " << ticks << " ticks";

    QTest::mouseDClick(box->VirtualImage1, Qt::LeftButton);
    EXPECT_EQ(box->TimerEgg->interval(), 2);
    delete box.data();
}

} // namespace
