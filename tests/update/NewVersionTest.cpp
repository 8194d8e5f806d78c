// The new-version notice on an offscreen screen 1366 pixels wide, driven through its own
// timers and with real mouse events.

#include "update/newversion.h"
#include "language/translation.h"
#include "platform/os/AppGlobals.h"
#include "platform/ui/Shell.h"
#include "update/check.h"

#include "tests/support/QtTestEnv.h"

#include <QCursor>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

// ScreenWidth must equal the "width" written to screens.json below. The notice's expected x
// position, ScreenWidth - 325 (1041 here), is derived from it.
constexpr int ScreenWidth = 1366;

// The platform is chosen once per process, before the application exists.
const bool kScreen = [] {
    // The directory is static so the config file outlives the lambda. The platform reads the file
    // only later, when the application is created.
    static QTemporaryDir dir;
    const QString config = dir.path() + "/screens.json";
    testenv::TFolders::Write(config,
        QByteArray(R"({"screens": [{"name": "wide", "x": 0, "y": 0, "width": 1366, "height": 768,)"
                   R"( "logicalDpi": 96, "logicalBaseDpi": 96}]})"));
    // QT_QPA_PLATFORM has to be set before any application object exists. Setting it during static
    // initialisation gives every test in the process the same single 1366x768 screen at 96 dpi.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    return true;
}();

class NewVersionNotice : public ::testing::Test
{
protected:
    // Every global the notice reads is reset here, because tests change them: NoticeCountdown,
    // AppProduct, LatestVersion, DownloadURL and the language. For example, the close-timer test
    // runs NoticeCountdown down to 0, and TextsComeFromTheLanguage loads German.
    void SetUp() override
    {
        testenv::App();
        // 11 is the number of close-timer ticks that ClosesItselfOnTheEleventhTickOfItsCloseTimer
        // expects to see.
        NoticeCountdown = 11;
        AppProduct = "Skerrow";
        LatestVersion = "1.1";
        DownloadURL.clear();
        LoadLanguage("none.lang.txt");
        Main = std::make_unique<QWidget>();
        Main->setObjectName("AppForm");
        Main->resize(400, 300);
        Main->move(100, 200);
        Main->show();
        // Main is made active before any notice exists. The later check that activeWindow() is
        // still Main then shows that the notice took no focus.
        Main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Main.get()));
    }
    // The link test installs a hook that captures a local vector by reference. Clearing the hook
    // here stops later tests from calling into a lambda whose frame is gone.
    void TearDown() override { ui::SetShellHook(nullptr); }

    // A notice, once its start timer has shown it.
    TNewVer* ShownNotice()
    {
        // Main owns the notice, so it is freed together with Main when the fixture is destroyed.
        auto* notice = new TNewVer(Main.get());
        EXPECT_TRUE(QTest::qWaitFor([notice] { return notice->isVisible(); }, 5000));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(notice));
        return notice;
    }

    testenv::TFolders Folders;
    std::unique_ptr<QWidget> Main;
};

TEST_F(NewVersionNotice, StandsAtTheTopRightAndLeavesTheFocusWithTheMainWindow)
{
    auto* notice = new TNewVer(Main.get());
    EXPECT_FALSE(notice->isVisible()); // shown by its start timer, not at creation
    // On the 1366-wide screen this is (1041, 5): a 320-wide notice 5 pixels in from the right edge
    // (1366 - 320 - 5) and 5 from the top.
    EXPECT_EQ(notice->pos(), QPoint(ScreenWidth - 325, 5));
    EXPECT_EQ(notice->size(), QSize(320, 68));
    EXPECT_TRUE(notice->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(notice->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(notice->Label1->text(), "UPDATE AVAILABLE");
    EXPECT_EQ(notice->Label2->text(), "Click to download Skerrow 1.1");
    EXPECT_FALSE(notice->Image1->pixmap().isNull());
    EXPECT_FALSE(notice->Button1->icon().isNull());

    ASSERT_TRUE(QTest::qWaitFor([notice] { return notice->isVisible(); }, 5000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(notice));
    EXPECT_FALSE(notice->TimerStart->isActive());
    // The grow animation ends with the whole window showing.
    QTRY_VERIFY(notice->mask().isEmpty());
    EXPECT_EQ(QApplication::activeWindow(), Main.get());
    EXPECT_EQ(notice->pos(), QPoint(ScreenWidth - 325, 5));
}

TEST_F(NewVersionNotice, TextsComeFromTheLanguage)
{
    QDir(Folders.Program()).mkdir("Languages");
    testenv::TFolders::Write(Folders.Program() + "/Languages/German.lang.txt",
        "{UPDATE AVAILABLE}NEUE VERSION\r\n{Click to download}Herunterladen:\r\n");
    LoadLanguage("German.lang.txt");
    LatestVersion = "2.0";
    const std::unique_ptr<TNewVer> notice(new TNewVer(nullptr));
    EXPECT_EQ(notice->Label1->text(), "NEUE VERSION");
    EXPECT_EQ(notice->Label2->text(), "Herunterladen: Skerrow 2.0");
}

TEST_F(NewVersionNotice, TheLinkLightsOnlyWhileTheMouseIsInsideIt)
{
    TNewVer* notice = ShownNotice();
    QLabel* link = notice->Label2;
    // Lighting the link swaps its WindowText colour for Highlight. If the style gave both roles
    // the same colour, every case below would pass without testing anything; the ASSERT_NE rules
    // that out.
    const QColor lit = QApplication::palette().color(QPalette::Highlight);
    const QColor plain = QApplication::palette().color(QPalette::WindowText);
    ASSERT_NE(lit, plain);
    EXPECT_EQ(link->palette().color(QPalette::WindowText), plain);
    // The label covers [0,w) x [0,h). So (w, h-1) and (w-1, h) are the first points just outside
    // it, and (0,0) and (w-1, h-1) are the last points inside.
    const int w = link->width(), h = link->height();
    const struct {
        QPoint At;
        bool Lit;
    } cases[] = {
        { { 0, 0 }, true },
        { { w - 1, h - 1 }, true },
        { { w, h - 1 }, false }, // the right edge is outside
        { { w - 1, h }, false }, // so is the bottom edge
        { { -1, 0 }, false },
        { { w / 2, h / 2 }, true },
    };
    for (const auto& c : cases) {
        QCursor::setPos(link->mapToGlobal(c.At));
        const QColor want = c.Lit ? lit : plain;
        // The colour follows the cursor move asynchronously, so it is polled for up to 2 s. The
        // EXPECT after it repeats the check only to print the failing point.
        QTRY_COMPARE_WITH_TIMEOUT(link->palette().color(QPalette::WindowText), want, 2000);
        EXPECT_EQ(link->palette().color(QPalette::WindowText), want) << c.At.x() << "," << c.At.y();
    }
}

TEST_F(NewVersionNotice, DragsByItsBodyWithAnyButtonButTheRight)
{
    TNewVer* notice = ShownNotice();
    const struct {
        const char* Source;
        Qt::MouseButton Button;
        bool Moves;
    } cases[] = {
        { "Label1", Qt::LeftButton, true },
        { "Label1", Qt::MiddleButton, true },
        { "Label1", Qt::RightButton, false },
        { "Image1", Qt::LeftButton, true },
        { "Panel3", Qt::MiddleButton, true },
        { "Label2", Qt::MiddleButton, false }, // the link is no handle
        { "Panel2", Qt::LeftButton, false },
    };
    for (const auto& c : cases) {
        auto* source = notice->findChild<QWidget*>(c.Source);
        ASSERT_TRUE(source) << c.Source;
        const QPoint start = notice->pos();
        // The mouse moves on the screen; the control moves with the window under it.
        const QPoint grip = source->mapToGlobal(QPoint(source->width() / 2, source->height() - 2));
        QTest::mousePress(source, c.Button, {}, source->mapFromGlobal(grip));
        QTest::mouseMove(source, source->mapFromGlobal(grip + QPoint(-30, 20)));
        QTest::mouseMove(source, source->mapFromGlobal(grip + QPoint(-40, 25)));
        QTest::mouseRelease(source, c.Button, {}, source->mapFromGlobal(grip + QPoint(-40, 25)));
        // A moving case ends offset by the mouse's final displacement, (-40,25). Every case must
        // also leave dragging cleared and the size unchanged.
        EXPECT_EQ(notice->pos(), c.Moves ? start + QPoint(-40, 25) : start) << c.Source << " " << c.Button;
        EXPECT_FALSE(notice->dragging);
        EXPECT_EQ(notice->size(), QSize(320, 68));
    }
    EXPECT_TRUE(notice->isVisible());
}

// The second press of a double-click is a press too: holding it drags the notice.
TEST_F(NewVersionNotice, TheSecondPressOfADoubleClickDragsToo)
{
    TNewVer* notice = ShownNotice();
    QWindow* window = notice->windowHandle();
    // The grip is in the notice window's coordinates: Label1's horizontal middle, 4 pixels below
    // its top. The events go to the QWindow so that Qt itself pairs the two presses as a
    // double-click.
    const QPoint grip = notice->Label1->mapTo(notice, QPoint(notice->Label1->width() / 2, 4));
    const QPoint start = notice->pos();
    QTest::mouseClick(window, Qt::LeftButton, {}, grip);
    // The next press comes within the double-click time, which QTest otherwise leaves out.
    QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval;
    QTest::mousePress(window, Qt::LeftButton, {}, grip);
    EXPECT_TRUE(notice->dragging);
    QTest::mouseMove(window, grip + QPoint(-30, 20));
    // The window followed the mouse, so the grip is under it again.
    QTest::mouseRelease(window, Qt::LeftButton, {}, grip);
    EXPECT_EQ(notice->pos(), start + QPoint(-30, 20));
    EXPECT_FALSE(notice->dragging);
}

TEST_F(NewVersionNotice, ClosesItselfOnTheEleventhTickOfItsCloseTimer)
{
    TNewVer* notice = ShownNotice();
    std::vector<bool> visibleAfterTick;
    QObject::connect(notice->TimerClose, &QTimer::timeout, notice,
        [&visibleAfterTick, notice] { visibleAfterTick.push_back(notice->isVisible()); });
    // Cutting the interval to 10 ms lets all eleven ticks finish well inside the 5 s wait.
    notice->TimerClose->setInterval(10);
    QTRY_VERIFY_WITH_TIMEOUT(notice->isHidden(), 5000);
    EXPECT_EQ(NoticeCountdown, 0);
    // Exactly eleven ticks reach this slot, and the notice is visible at each one. After that the
    // timer is stopped and the countdown is at 0.
    EXPECT_EQ(visibleAfterTick, std::vector<bool>(11, true));
    EXPECT_FALSE(notice->TimerClose->isActive());
    // Hidden, not freed: the main window still owns it.
    EXPECT_EQ(Main->findChild<TNewVer*>(), notice);
}

TEST_F(NewVersionNotice, TheLinkOpensTheDownloadAddressOrElseTheMakersPage)
{
    // This variable supplies the fallback host used in the expected addresses below. It is removed
    // at the end of the test.
    setenv("SKERROW_MAKER_HOST", "maker.test.example", 1);
    const struct {
        const char* Link;
        const char* Opened;
    } cases[] = {
        { "https://dl.test.example/get?v=1.1", "https://dl.test.example/get?v=1.1" },
        { "HTTP://dl.test.example/x", "HTTP://dl.test.example/x" },
        { "", "http://maker.test.example/" },
        { "ftp://dl.test.example/x", "http://maker.test.example/" },
        { "dl.test.example/x", "http://maker.test.example/" },
        { " https://dl.test.example/x", "http://maker.test.example/" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(NoticeLinkAddress(c.Link), c.Opened) << c.Link;

    std::vector<ui::ShellRequest> opened;
    ui::SetShellHook([&opened](const ui::ShellRequest& r) {
        opened.push_back(r);
        // The hook records each request, and returning false makes the open fail. The test still
        // expects the notice to hide.
        return false; // the browser failed: the notice closes all the same
    });
    // A javascript: link is neither http nor https, so the click must open the fallback page
    // instead.
    DownloadURL = "javascript:alert(1)";
    TNewVer* notice = ShownNotice();
    QTest::mouseClick(notice->Label2, Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].Target, "http://maker.test.example/");
    EXPECT_TRUE(notice->isHidden());

    // A download link with blanks in it reaches the browser, encoded.
    opened.clear();
    DownloadURL = "https://dl.test.example/Skerrow Setup 1.1.exe";
    // A fresh notice is needed because the previous one is hidden. Both stay children of Main
    // until teardown.
    notice = ShownNotice();
    QTest::mouseClick(notice->Label2, Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].Target, "https://dl.test.example/Skerrow%20Setup%201.1.exe");
    EXPECT_TRUE(notice->isHidden());
    unsetenv("SKERROW_MAKER_HOST");
}

TEST_F(NewVersionNotice, TheCloseButtonHidesIt)
{
    TNewVer* notice = ShownNotice();
    QTest::mouseClick(notice->Button1, Qt::LeftButton);
    EXPECT_TRUE(notice->isHidden());
}

} // namespace
