// The about box on the offscreen display: its creation, the animation through its timer,
// the hidden picture's slide, the Info menu, the links, the licence text, the drag and Esc.

#include "about/about.h"
#include "app/main.h"
#include "language/translation.h"
#include "platform/os/AppGlobals.h"
#include "platform/os/Paths.h"
#include "platform/ui/ImageCollection.h"
#include "platform/ui/Shell.h"

#include "tests/support/QtTestEnv.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Each test starts with the shared test application, the product "Skerrow" at version 1.0, no
// translation, and a shell hook that records every shell request in Shell instead of carrying it
// out.
class AboutBoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testenv::App();
        AppProduct = QStringLiteral("Skerrow");
        AppVersion = QStringLiteral("1.0");
        LoadLanguage(QString()); // no "Languages" folder: no translation
        // The hook captures this, so TearDown must remove it before the fixture and its Shell
        // vector are destroyed.
        ui::SetShellHook([this](const ui::ShellRequest& r) {
            Shell.push_back(r);
            return true;
        });
    }
    void TearDown() override
    {
        // Box is a QPointer, so it is already null if the box freed itself; deleting that null
        // pointer does nothing.
        delete Box.data();
        ui::SetShellHook(nullptr);
        // Some tests point the tick source at a lambda that reads a local of the test body; it is
        // reset here so nothing reads that variable after the test returns.
        SetAboutTickSource(nullptr);
    }

    // Creates and shows a new box and waits until it is exposed, so grabs, clicks and focus checks
    // act on a mapped window. Box tracks it, so later code can see whether it has been freed.
    TAboutBox* Open()
    {
        Box = new TAboutBox();
        Box->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Box.data()));
        return Box.data();
    }

    // Each line of the file has the form "{source}translation". Loading the file here means only
    // boxes opened afterwards take their texts from it.
    void WriteLanguage(const QByteArray& lines)
    {
        QDir(Folders.Program()).mkdir(QStringLiteral("Languages"));
        testenv::TFolders::Write(Folders.Program() + "/Languages/German.lang.txt", lines);
        LoadLanguage(QStringLiteral("German.lang.txt"));
    }

    testenv::TFolders Folders;
    QPointer<TAboutBox> Box;
    std::vector<ui::ShellRequest> Shell;
};

// Deferred deletions are only carried out by the event loop; this delivers them at once, so a box
// that scheduled its own deletion on closing is gone before the pointer is checked.
bool Freed(const QPointer<TAboutBox>& box)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return box.isNull();
}

TEST_F(AboutBoxTest, OpensWithItsTextsAndComponents)
{
    TAboutBox* box = Open();
    EXPECT_EQ(box->windowTitle(), "About Skerrow");
    EXPECT_EQ(box->Label2->text(), "Skerrow 1.0");
    EXPECT_EQ(box->BitBtn1->text(), "OK");
    EXPECT_EQ(box->BitBtn2->text(), "Info");
    QStringList items;
    for (const QAction* a : box->PopupMenu1->actions())
        items << a->objectName() + "=" + a->text();
    EXPECT_EQ(items,
        (QStringList { "Credits1=Acknowledgements...", "Howtouninstall1=How to uninstall...",
            "LicensePrivacyPolicy1=License..." }));
    EXPECT_EQ(box->Label5->text(), os::MakerHost());
    EXPECT_EQ(box->Label5->toolTip(), "https://" + os::MakerHost());

    // At 96 DPI the client area is 446 × 374. The grid and Surface checks further down depend on
    // this size.
    EXPECT_EQ(box->size(), QSize(446, 374));
    EXPECT_EQ(box->minimumSize(), box->maximumSize()) << "not resizable";
    EXPECT_TRUE(box->windowFlags().testFlag(Qt::Tool));
    EXPECT_FALSE(box->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_EQ(box->Panel1->geometry(), QRect(48, 42, 350, 291));
    EXPECT_FALSE(box->PanelEgg->isVisible());
    EXPECT_EQ(box->PanelEgg->geometry(), QRect(61, 77, 324, 220));
    EXPECT_EQ(box->Image2->geometry().size(), QSize(344, 105));
    EXPECT_EQ(box->ImageEgg->geometry().size(), QSize(320, 214));
    EXPECT_FALSE(box->Image2->pixmap().isNull());
    EXPECT_FALSE(box->ImageEgg->pixmap().isNull());
    EXPECT_FALSE(box->VirtualImage1->pixmap().isNull());
    EXPECT_TRUE(box->ImageCollectionIcon->Contains("AppIcon"));
    EXPECT_TRUE(box->BitBtn1->hasFocus());
    EXPECT_TRUE(box->tmTimer->isActive());
    EXPECT_EQ(box->tmTimer->interval(), 50);
    EXPECT_EQ(box->TimerEgg->interval(), 5);
    EXPECT_FALSE(box->TimerEgg->isActive());
    for (const char* name : { "PanelEgg", "ImageEgg", "Panel1", "Image2", "Bevel1", "VirtualImage1", "Label2",
             "BitBtn1", "BitBtn2", "Label5", "tmTimer", "TimerEgg", "PopupMenu1", "ImageCollection1",
             "VirtualImageList1", "VirtualImageList2", "VirtualImageList3", "ImageCollectionIcon" })
        EXPECT_NE(box->findChild<QObject*>(name), nullptr) << name;

    // The grid covers the 446 x 374 client area, partial cells included, two drops a column.
    EXPECT_EQ(box->Grid().matrixWidth, 56);
    // The worked numbers are 446 / 8 = 55.75, which gives 56 columns, and 374 / 12 ≈ 31.2, which
    // gives 32 rows.
    EXPECT_EQ(box->Grid().matrixHeight, 32);
    // Two drops for each of the 56 columns gives 112 drops.
    EXPECT_EQ(MatrixState.DropCount, 112);
    // These are the same three characters the MatrixRain fixture installs.
    EXPECT_EQ(MatrixState.MatrixChars, u"qel");
}

TEST_F(AboutBoxTest, TextsComeFromTheLanguage)
{
    // The literal is split after the escape because a \x escape takes every following hex digit,
    // and "b" and "e" are hex digits.
    WriteLanguage("{About %s}\xc3\x9c"
                  "ber %s\n{OK}Gut\n{Info}Mehr\n{License...}Lizenz...\n");
    TAboutBox* box = Open();
    EXPECT_EQ(box->windowTitle(),
        QString::fromUtf8("\xc3\x9c"
                          "ber Skerrow"));
    EXPECT_EQ(box->BitBtn1->text(), "Gut");
    EXPECT_EQ(box->BitBtn2->text(), "Mehr");
    EXPECT_EQ(box->LicensePrivacyPolicy1->text(), "Lizenz...");
    // The language file has no entry for this item, so its English text stays.
    EXPECT_EQ(box->Credits1->text(), "Acknowledgements...");
}

// A caption that cannot take the product name: the error box, and the window opens as far
// as it was built, its animation running.
TEST_F(AboutBoxTest, ABadCaptionTranslationStopsTheCreationThere)
{
    // The translated caption carries %d where the product name is passed as a string, so
    // formatting it fails.
    WriteLanguage("{About %s}\xc3\x9c"
                  "ber %d\n{OK}Gut\n");
    testenv::TDialogRecorder dialogs;
    TAboutBox* box = Open();
    ASSERT_EQ(dialogs.Requests.size(), 1u);
    EXPECT_EQ(dialogs.Requests[0].Icon, QMessageBox::Critical);
    EXPECT_EQ(dialogs.Requests[0].Text,
        QString::fromUtf8("Format '\xc3\x9c"
                          "ber %d' invalid or incompatible with argument"));
    // None of the later steps ran: the title stays untranslated, the product label stays empty,
    // and no picture is loaded. "OK" rather than "Gut" shows that the button text was not
    // translated either.
    EXPECT_EQ(box->windowTitle(), "About");
    EXPECT_EQ(box->Label2->text(), "");
    EXPECT_EQ(box->BitBtn1->text(), "OK");
    EXPECT_TRUE(box->VirtualImage1->pixmap().isNull());
    EXPECT_TRUE(box->Image2->pixmap().isNull());
    EXPECT_TRUE(box->tmTimer->isActive());
    EXPECT_TRUE(box->isVisible());
}

// The timer draws around the panel, never behind it.
TEST_F(AboutBoxTest, CharactersFallAroundThePanel)
{
    TAboutBox* box = Open();
    const QRect panel = box->Panel1->geometry();
    // Looks for any pixel outside the panel whose colour bits are not zero; the 0xFFFFFF mask
    // ignores alpha.
    auto litOutside = [&] {
        const QImage& s = box->Surface();
        for (int y = 0; y < s.height(); ++y)
            for (int x = 0; x < s.width(); ++x)
                if (!panel.contains(x, y) && (s.pixel(x, y) & 0xFFFFFF) != 0)
                    return true;
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor(litOutside, 10000));
    EXPECT_GT(MatrixState.MatrixTickCount, 0);
    const QImage& s = box->Surface();
    // QRect's bottom() and right() are inclusive, so this loop covers exactly the pixels that
    // contains() accepts.
    for (int y = panel.top(); y <= panel.bottom(); ++y)
        for (int x = panel.left(); x <= panel.right(); ++x)
            ASSERT_EQ(s.pixel(x, y) & 0xFFFFFF, 0u) << x << "," << y;
}

// What the screen shows of the box: its last pixel columns, less than a cell, light up
// within a few ticks of its own timer, as built and once the window has been given
// another size (as a window manager may).
TEST_F(AboutBoxTest, CharactersReachTheRightEdgeOfTheClientArea)
{
    TAboutBox* box = Open();
    const int32_t& ticks = MatrixState.MatrixTickCount;
    // Neither width is a multiple of 8. This leaves a partial column of 6 pixels at 446 and 3
    // pixels at 459.
    for (const int width : { 446, 459 }) {
        if (box->width() != width)
            box->setFixedSize(width, box->height());
        ASSERT_EQ(box->width(), width);
        const int strip = width % 8;
        auto litAtTheEdge = [&] {
            // The grab is taken from the screen rather than from Surface, so it checks what is
            // actually shown.
            const QImage shot = box->screen()->grabWindow(box->winId()).toImage();
            if (shot.width() != width)
                return false; // the resize has not reached the screen yet
            for (int y = 0; y < shot.height(); ++y)
                for (int x = width - strip; x < width; ++x)
                    if ((shot.pixel(x, y) & 0xFFFFFF) != 0)
                        return true;
            return false;
        };
        // The wait ends at the first lit edge or after 40 more ticks of the box's timer. The
        // re-check below then tells the two outcomes apart, with 30 s as an outer bound.
        const int32_t until = ticks + 40;
        ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= until || litAtTheEdge(); }, 30000)) << ticks << " ticks";
        EXPECT_TRUE(litAtTheEdge()) << "nothing in the last " << strip << " of " << width << " columns";
        // For the widths used here this is the rounded-up cell count: 446 / 8 = 55 gives 56, and
        // 459 / 8 = 57 gives 58.
        EXPECT_EQ(box->Grid().matrixWidth, width / 8 + 1);
    }
    EXPECT_GT(ticks, 0);
}

TEST_F(AboutBoxTest, TheHiddenPictureSlidesOutAndBack)
{
    TAboutBox* box = Open();
    int steps = 0;
    // Counts every slide step so the total can be compared once the timer stops.
    QObject::connect(box->TimerEgg, &QTimer::timeout, box, [&] { ++steps; });
    QTest::mouseDClick(box->VirtualImage1, Qt::LeftButton);
    EXPECT_TRUE(box->PanelEgg->isVisible());
    ASSERT_TRUE(box->TimerEgg->isActive());
    EXPECT_EQ(box->TimerEgg->interval(), 5);

    // Double-clicks while it slides change nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return steps >= 3; }, 10000));
    QTest::mouseDClick(box->VirtualImage1, Qt::LeftButton);
    QTest::mouseDClick(box->ImageEgg, Qt::LeftButton);
    EXPECT_TRUE(box->PanelEgg->isVisible());
    EXPECT_GT(box->Panel1->x(), 48);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !box->TimerEgg->isActive(); }, 20000));
    // The panel travels from x = 48 to x = 448, which is 400 pixels in 80 steps.
    EXPECT_EQ(steps, 80);
    // At 448 the panel's left edge lies beyond the 446-pixel client area, so the panel is entirely
    // off the box; y stays 42, so the slide is horizontal only.
    EXPECT_EQ(box->Panel1->x(), 448);
    EXPECT_EQ(box->Panel1->y(), 42);

    // Once the slide has finished, a double-click on the picture hides it and puts the panel back
    // at once, with no timer steps.
    QTest::mouseDClick(box->ImageEgg, Qt::LeftButton);
    EXPECT_FALSE(box->PanelEgg->isVisible());
    EXPECT_EQ(box->Panel1->pos(), QPoint(48, 42));

    // Slid out again, the panel's button keeps the focus, so Esc still closes the box.
    QTest::mouseDClick(box->VirtualImage1, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !box->TimerEgg->isActive(); }, 20000));
    EXPECT_TRUE(box->BitBtn1->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(Freed(Box));
}

TEST(AboutBoxRules, TheSlideTimerFollowsTheScreensDpi)
{
    struct Case {
        int System;
        int Window;
        int Interval;
    };
    // Every case fits 5 × System / Window rounded half to even and then raised to at least 1. For
    // example, 96/960 gives 0.5, which rounds to 0 and is lifted to 1.
    const Case cases[] = {
        { 96, 96, 5 }, { 96, 192, 2 }, // 2.5 to even
        { 96, 320, 2 }, // 1.5 to even
        { 96, 144, 3 }, { 96, 120, 4 }, { 192, 96, 10 }, { 96, 960, 1 }, // never below 1 ms
        { 144, 96, 8 }, // 7.5 to even
    };
    for (const Case& c : cases)
        EXPECT_EQ(EggTimerInterval(c.System, c.Window), c.Interval) << c.System << "/" << c.Window;
}

// The menu opens below "Info"; a click within 100 ms of its closing (the click that
// closed it) shows nothing, and the next one shows it again.
TEST_F(AboutBoxTest, InfoDoesNotReopenTheMenuItsClickClosed)
{
    // A fake clock in milliseconds that the box reads through the tick source. It only moves when
    // a step adds to it, so the menu's closing time equals the time of its click.
    uint32_t now = 1000;
    SetAboutTickSource([&] { return now; });
    TAboutBox* box = Open();
    int shown = 0;
    QPoint at;
    // Each time the menu is about to show, the count goes up and a hide is queued. The queued hide
    // runs once the menu's own event processing starts, so every click on Info returns.
    QObject::connect(box->PopupMenu1, &QMenu::aboutToShow, box, [&] {
        ++shown;
        QTimer::singleShot(0, box, [&] {
            at = box->PopupMenu1->pos();
            box->PopupMenu1->hide(); // as a click outside the menu closes it
        });
    });
    struct Step {
        uint32_t After; // ms since the previous click
        bool Shows;
    };
    // Tracing the clock: 1000 shows and closes, and 1030 is 30 ms after that close, so it is
    // swallowed. 1040 shows even though it is within 100 ms, because only one click is swallowed.
    // 1140 is exactly 100 ms later and shows, 1239 is 99 ms later and is swallowed, then 1240 and
    // 1440 show.
    const Step steps[]
        = { { 0, true }, { 30, false }, { 10, true }, { 100, true }, { 99, false }, { 1, true }, { 200, true } };
    int expected = 0;
    for (const Step& s : steps) {
        now += s.After;
        QTest::mouseClick(box->BitBtn2, Qt::LeftButton);
        expected += s.Shows ? 1 : 0;
        EXPECT_EQ(shown, expected) << "at " << now;
    }
    // The menu's top-left corner sits at the bottom-left corner of the Info button, in global
    // coordinates.
    EXPECT_EQ(at, box->BitBtn2->mapToGlobal(QPoint(0, box->BitBtn2->height())));
}

// The items open their pages through the menu, the link its home page; the schemes are fixed.
TEST_F(AboutBoxTest, MenuItemsAndTheLinkOpenTheMakersPages)
{
    uint32_t now = 0;
    SetAboutTickSource([&] { return now; });
    TAboutBox* box = Open();
    const QString host = os::MakerHost();
    const struct {
        QAction* Item;
        QString Address;
    } cases[] = {
        { box->Credits1, "https://" + host + "/blog/credits-and-acknowledgements/" },
        { box->Howtouninstall1, "http://" + host + "/blog/how-to-uninstall-quelbar-software/" },
    };
    for (const auto& c : cases) {
        Shell.clear();
        // Moving the clock a full second past the previous close keeps the 100 ms rule from
        // swallowing the Info click.
        now += 1000; // no click that closes the menu
        QAction* item = c.Item;
        // The click on the item is queued before Info is clicked, so it is delivered while the
        // menu is showing.
        QTimer::singleShot(0, box, [box, item] {
            QTest::mouseClick(box->PopupMenu1, Qt::LeftButton, {}, box->PopupMenu1->actionGeometry(item).center());
        });
        QTest::mouseClick(box->BitBtn2, Qt::LeftButton);
        ASSERT_EQ(Shell.size(), 1u) << c.Address.toStdString();
        EXPECT_EQ(Shell[0].Kind, ui::ShellKind::OpenWebPage);
        EXPECT_EQ(Shell[0].Target, c.Address);
    }
    Shell.clear();
    QTest::mouseClick(box->Label5, Qt::LeftButton);
    ASSERT_EQ(Shell.size(), 1u);
    EXPECT_EQ(Shell[0].Target, "https://" + host);
    // A right click on the link makes no shell request and leaves the box open.
    QTest::mouseClick(box->Label5, Qt::RightButton);
    EXPECT_EQ(Shell.size(), 1u);
    EXPECT_TRUE(box->isVisible());
}

TEST_F(AboutBoxTest, LicenseOpensTheFileBesideTheProgramOrSaysItIsMissing)
{
    const QString path = os::ProgramDir() + "/license.txt";
    struct Case {
        const char* Name;
        std::function<void()> Prepare;
        bool Opens;
    };
    // The cases share one path and run in this order: the third case removes the folder the second
    // case created before writing the file.
    const Case cases[] = {
        { "missing", [] {}, false },
        { "a folder of that name", [&] { QDir().mkpath(path); }, false },
        { "present",
            [&] {
                QDir(path).removeRecursively();
                testenv::TFolders::Write(path, "terms\n");
            },
            true },
    };
    TAboutBox* box = Open();
    for (const Case& c : cases) {
        c.Prepare();
        Shell.clear();
        testenv::TDialogRecorder dialogs;
        // Triggering the action directly skips the menu, so no clock or popup handling is needed.
        box->LicensePrivacyPolicy1->trigger();
        if (c.Opens) {
            ASSERT_EQ(Shell.size(), 1u) << c.Name;
            EXPECT_EQ(Shell[0].Kind, ui::ShellKind::OpenDocument);
            EXPECT_EQ(Shell[0].Target, path);
            EXPECT_TRUE(dialogs.Requests.empty());
        } else {
            EXPECT_TRUE(Shell.empty()) << c.Name;
            ASSERT_EQ(dialogs.Requests.size(), 1u) << c.Name;
            EXPECT_EQ(dialogs.Requests[0].Caption, "License");
            EXPECT_EQ(dialogs.Requests[0].Text, "File not found!");
            EXPECT_EQ(dialogs.Requests[0].Icon, QMessageBox::Critical);
        }
        // Whether the licence opens or is reported missing, the box stays open.
        EXPECT_TRUE(box->isVisible()) << c.Name;
    }
}

TEST_F(AboutBoxTest, LicenseMessageIsTranslated)
{
    WriteLanguage("{License}Lizenz\n{File not found!}Datei fehlt!\n");
    TAboutBox* box = Open();
    testenv::TDialogRecorder dialogs;
    box->LicensePrivacyPolicy1->trigger();
    ASSERT_EQ(dialogs.Requests.size(), 1u);
    EXPECT_EQ(dialogs.Requests[0].Caption, "Lizenz");
    EXPECT_EQ(dialogs.Requests[0].Text, "Datei fehlt!");
}

// Any button but the right one drags the window by its body; the buttons and the link do not.
TEST_F(AboutBoxTest, DragsByItsBodyWithAnyButtonButTheRight)
{
    TAboutBox* box = Open();
    struct Case {
        const char* Name;
        QWidget* Source;
        Qt::MouseButton Button;
        int Moves;
    };
    const Case cases[] = {
        { "panel, left", box->Panel1, Qt::LeftButton, 30 },
        { "panel, right", box->Panel1, Qt::RightButton, 0 },
        { "panel, middle", box->Panel1, Qt::MiddleButton, 30 },
        { "window", box, Qt::LeftButton, 30 },
        { "logo", box->Image2, Qt::LeftButton, 30 },
        { "product", box->Label2, Qt::LeftButton, 30 },
        { "icon", box->VirtualImage1, Qt::LeftButton, 30 },
        { "hidden picture", box->ImageEgg, Qt::LeftButton, 30 },
        { "link", box->Label5, Qt::LeftButton, 0 },
    };
    for (const Case& c : cases) {
        const QPoint before = box->pos();
        // The press point is in the source widget's own coordinates. The move adds 30 pixels to
        // the right, so a drag shifts the window by exactly 30 pixels.
        const QPoint from(4, 4);
        QTest::mousePress(c.Source, c.Button, {}, from);
        QTest::mouseMove(c.Source, from + QPoint(30, 0));
        QTest::mouseRelease(c.Source, c.Button, {}, from + QPoint(30, 0));
        // Processes pending events so that any window move has been applied before the position is
        // compared.
        QTest::qWait(0);
        EXPECT_EQ(box->pos(), before + QPoint(c.Moves, 0)) << c.Name;
        // The drag state is cleared by the release in every case, including the cases that never
        // moved.
        EXPECT_FALSE(box->dragging) << c.Name;
    }
}

TEST_F(AboutBoxTest, EscOnEitherButtonClosesAndFreesTheBox)
{
    // Each pass opens a new box and replaces Box; the previous box has already been freed by then.
    for (const char* name : { "BitBtn1", "BitBtn2" }) {
        TAboutBox* box = Open();
        auto* button = box->findChild<QPushButton*>(name);
        // Focus is set first so that Esc goes to this button and not to whichever button had focus
        // when the box opened.
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Escape);
        EXPECT_TRUE(Freed(Box)) << name;
    }
    TAboutBox* box = Open();
    QTest::mouseClick(box->BitBtn1, Qt::LeftButton);
    EXPECT_TRUE(Freed(Box)) << "OK";
}

// "About..." in the main window's Help menu opens a new modal box each time; it is gone
// once it closes.
TEST_F(AboutBoxTest, TheHelpMenuOpensANewModalBoxEachTime)
{
    testenv::TDialogRecorder dialogs; // start-up's own boxes, if any
    TAppForm form;
    std::vector<TAboutBox*> seen;
    for (int i = 0; i < 2; ++i) {
        // Queued before the trigger, this check can only run before the checks that follow if the
        // trigger keeps processing events while the modal box is open. It records the box and
        // closes it with Esc.
        QTimer::singleShot(0, &form, [&] {
            ASSERT_FALSE(AboutBox.isNull());
            seen.push_back(AboutBox.data());
            EXPECT_TRUE(AboutBox->isVisible());
            EXPECT_TRUE(AboutBox->isModal());
            EXPECT_EQ(AboutBox->windowTitle(), "About " + AppProduct);
            QTest::keyClick(AboutBox->BitBtn1, Qt::Key_Escape);
        });
        form.About1->trigger();
        // AboutBox is either cleared already or becomes null once the box's deferred deletion has
        // been carried out.
        EXPECT_TRUE(AboutBox.isNull() || Freed(AboutBox));
    }
    // Both passes reached the box, which shows the menu item opened one each time.
    ASSERT_EQ(seen.size(), 2u);
}

} // namespace
