/*
 * Tests of the main window TAppForm, whose constructor runs the whole start-up: reading, repairing
 * and writing back settings.ini, loading the camera list, the language and audio, and reporting
 * each failure in a box. Every test gets fresh temporary folders from the fixture. Boxes are
 * caught by TDialogRecorder or a dialog hook, so they can be counted and read instead of shown.
 * Further tests check the window's layout, menus and status text, and that closing or Exit stops a
 * camera stream served by SceneServer. Others check that an event posted from another thread
 * arrives, and that start-up removes only the temporaries of interrupted writes.
 */
#include "app/SettingsIni.h"
#include "app/main.h"
#include "cameras/SampleCamList.h"
#include "detector/detectionsettings.h"
#include "platform/camera/RVCamView.h"
#include "platform/camera/RVCamera.h"
#include "platform/os/AppGlobals.h"
#include "platform/os/DataProtection.h"
#include "platform/ui/ImageCollection.h"
#include "resources/Resources.h"
#include "tests/support/SceneServer.h"

#include "tests/support/QtTestEnv.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <limits>
#include <linux/fs.h>
#include <memory>
#include <mutex>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{

// A new TFolders per test gives empty program, desktop and config folders, so each Create is a
// first start unless the test stored settings before it.
class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override { testenv::App(); }

    QString ProgramIni() const { return Folders.Program() + "/settings.ini"; }
    void StoreSettings(const QByteArray& lines) { testenv::TFolders::Write(ProgramIni(), lines); }
    std::unique_ptr<TAppForm> Create() { return std::make_unique<TAppForm>(); }

    testenv::TFolders Folders;
};

TEST_F(MainWindowTest, FirstStartShowsDefaultsAndWritesThemBack)
{
    testenv::TDialogRecorder dialogs;
    auto form = Create();

    EXPECT_EQ(form->windowTitle(), "Quelbar - Skerrow");
    EXPECT_EQ(AppTitle, "Quelbar - Skerrow");
    EXPECT_EQ(AppVersion, "65535.65535");
    EXPECT_EQ(AppDataPath, Folders.Program() + "/");
    EXPECT_FALSE(form->CheckBox1->isChecked());
    EXPECT_FALSE(form->CheckBox2->isChecked());
    EXPECT_EQ(SaveImageDir, Folders.Desktop() + "/Detections");
    EXPECT_EQ(form->EditSave->text(), SaveImageDir);
    EXPECT_EQ(form->EditSound->text(), Folders.Program() + "/alarm.mp3");
    // The written file starts with the UTF-8 byte order mark, uses CRLF line ends and ends in a
    // blank line; a first start writes only the two paths, not the switches.
    EXPECT_EQ(testenv::TFolders::Read(ProgramIni()),
        "\xEF\xBB\xBF[Settings]\r\nSaveImageDirectory=" + SaveImageDir.toUtf8()
            + "\r\nPlaySoundFile=" + DefaultAlarmFile.toUtf8() + "\r\n\r\n");
    // The camera list is loaded last: a missing list file gets the sample cameras.
    EXPECT_TRUE(QFileInfo::exists(Folders.Program() + "/list.txt"));
    // The sample lines, because no list file existed before the start.
    EXPECT_EQ(CameraListLines, SampleCameraLines());
    // A clean first start shows no box.
    EXPECT_TRUE(dialogs.Requests.empty());
}

TEST_F(MainWindowTest, StoredSwitchesAreOnOnlyWhenExactlyOn)
{
    struct Case {
        QByteArray Stored;
        bool Checked;
    };
    // Only the exact upper-case ON turns a switch on; on, On and OFF all leave it off.
    for (const Case& c : { Case { "ON", true }, Case { "on", false }, Case { "On", false }, Case { "OFF", false } }) {
        StoreSettings("[Settings]\r\nSaveImageDirectory=" + Folders.Desktop().toUtf8()
            + "/shots\r\nSaveImage=" + c.Stored + "\r\nPlaySound=" + c.Stored + "\r\n");
        testenv::TDialogRecorder dialogs;
        auto form = Create();
        EXPECT_EQ(form->CheckBox1->isChecked(), c.Checked) << c.Stored.constData();
        EXPECT_EQ(form->CheckBox2->isChecked(), c.Checked) << c.Stored.constData();
        // A restored switch is stored back and "Save Image:" creates its folder at once.
        const TSettingsIni written(ProgramIni());
        // The stored text goes back as it was, so a lower-case on is kept as on in the file
        // although the box shows unchecked.
        EXPECT_EQ(written.ReadString("Settings", "SaveImage", ""), c.Stored);
        EXPECT_EQ(QFileInfo(Folders.Desktop() + "/shots").isDir(), c.Checked);
        EXPECT_TRUE(dialogs.Requests.empty());
        // Removed so that the next case shows whether it creates the folder again.
        QDir(Folders.Desktop() + "/shots").removeRecursively();
    }
}

// A file that can be read is read: a bad byte costs one character, the rest is kept.
// One that cannot be read (over the bound) is started anew, as a missing file would be.
TEST_F(MainWindowTest, SettingsFileWithABadByteKeepsItsValuesAndAnUnreadableOneStartsAnew)
{
    // The lone 0xFC byte in the camera name is not valid UTF-8; the literal is split only because
    // c and e are hex digits that the escape would otherwise swallow.
    StoreSettings("[Settings]\r\nLastCamera=K\xFC"
                  "che\r\nPlaySound=ON\r\nPlaySoundFile=/sounds/bell.wav\r\n");
    {
        testenv::TDialogRecorder dialogs;
        auto form = Create();
        EXPECT_TRUE(form->CheckBox2->isChecked());
        EXPECT_EQ(form->EditSound->text(), "/sounds/bell.wav");
        const TSettingsIni written(ProgramIni());
        // The bad byte reads back as the replacement character U+FFFD, and the other values
        // survive.
        EXPECT_EQ(written.ReadString("Settings", "LastCamera", "absent"), u"K\uFFFDche");
        EXPECT_EQ(written.ReadString("Settings", "SaveImageDirectory", ""), SaveImageDir);
        EXPECT_TRUE(dialogs.Requests.empty());
    }

    StoreSettings("[Settings]\r\nPlaySound=ON\r\n");
    // Growing the file to 17 MiB puts it over the read bound while its text stays the same.
    ASSERT_EQ(::truncate(QFile::encodeName(ProgramIni()).constData(), 17 * 1024 * 1024), 0);
    testenv::TDialogRecorder dialogs;
    auto form = Create();
    EXPECT_FALSE(form->CheckBox2->isChecked());
    // The oversized file was replaced by what start-up serialized from the defaults, so
    // PlaySound=ON is lost.
    EXPECT_EQ(QFileInfo(ProgramIni()).size(), TSettingsIni(ProgramIni()).Serialize().size());
    EXPECT_EQ(TSettingsIni(ProgramIni()).ReadString("Settings", "PlaySoundFile", ""), DefaultAlarmFile);
    EXPECT_TRUE(dialogs.Requests.empty());
}

// What is not a regular file in the settings file's place is the user's: never removed
// nor written through, the run goes on its defaults, and one box says so.
TEST_F(MainWindowTest, SpecialFileInPlaceOfTheSettingsIsLeftAloneAndReportedOnce)
{
    // Place makes the entry and reports success; Type is the st_mode kind the entry must still
    // have afterwards.
    struct Case {
        const char* What;
        std::function<bool()> Place;
        mode_t Type;
    };
    const QByteArray ini = QFile::encodeName(ProgramIni());
    const Case cases[] = {
        { "a FIFO", [&] { return ::mkfifo(ini.constData(), 0600) == 0; }, S_IFIFO },
        { "a link to /dev/null", [&] { return ::symlink("/dev/null", ini.constData()) == 0; }, S_IFLNK },
        { "a folder", [&] { return QDir(Folders.Program()).mkpath("settings.ini/keep"); }, S_IFDIR },
    };
    // Each case leaves a different non-regular entry at the settings path; lstat below checks that
    // it is still the same kind after the run.
    for (const Case& c : cases) {
        ASSERT_TRUE(c.Place()) << c.What;
        testenv::TDialogRecorder dialogs;
        auto form = Create();
        EXPECT_TRUE(dialogs.Requests.empty()) << c.What << ": the box holds up the start";
        QCoreApplication::processEvents();
        EXPECT_EQ(form->EditSave->text(), SaveImageDir) << c.What;
        EXPECT_TRUE(QFileInfo::exists(Folders.Program() + "/list.txt")) << c.What;
        form->CheckBox2->setChecked(true);
        form->EditSound->setText("/sounds/other.wav");
        QCoreApplication::processEvents();
        // Two changes each store the settings, yet only one box is shown for the whole run.
        ASSERT_EQ(dialogs.Requests.size(), 1u) << c.What;
        EXPECT_EQ(dialogs.Requests[0].Caption, "Skerrow");
        EXPECT_EQ(dialogs.Requests[0].Icon, QMessageBox::Warning);
        EXPECT_TRUE(dialogs.Requests[0].Text.contains(ProgramIni())) << dialogs.Requests[0].Text.toStdString();

        struct stat st {
        };
        ASSERT_EQ(::lstat(ini.constData(), &st), 0) << c.What;
        EXPECT_EQ(st.st_mode & S_IFMT, c.Type) << c.What;
        // Besides the untouched entry only list.txt exists, so no temporary or replacement file
        // was left behind.
        EXPECT_EQ(
            QDir(Folders.Program()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            (QStringList { "list.txt", "settings.ini" }))
            << c.What;
        form.reset();
        // Both removals run because the entry may be a folder, a FIFO or a link.
        QDir(ProgramIni()).removeRecursively();
        QFile::remove(ProgramIni());
    }
}

TEST_F(MainWindowTest, ChkTmpInProgramFolderMovesDataToPerUserFolder)
{
    testenv::TFolders::Write(Folders.Program() + "/chk.tmp", "");
    auto form = Create();
    const QString perUser = Folders.Config() + "/Quelbar/Skerrow/";
    // AppDataPath switches to the per-user folder and settings.ini is written there, not in the
    // program folder.
    EXPECT_EQ(AppDataPath, perUser);
    EXPECT_TRUE(QFileInfo::exists(perUser + "settings.ini"));
    EXPECT_FALSE(QFileInfo::exists(ProgramIni()));
}

TEST_F(MainWindowTest, EditsStoreEveryChangeAtOnce)
{
    auto form = Create();
    // Each setText stores at once; the empty text is stored as an empty value, since an absent key
    // would read back as "absent".
    for (const QString& typed : { QString("/a"), QString("/ab"), QString() }) {
        form->EditSave->setText(typed);
        EXPECT_EQ(TSettingsIni(ProgramIni()).ReadString("Settings", "SaveImageDirectory", "absent"), typed);
    }
    form->EditSound->setText("/x.wav");
    EXPECT_EQ(TSettingsIni(ProgramIni()).ReadString("Settings", "PlaySoundFile", ""), "/x.wav");
    form->CheckBox2->setChecked(true);
    // Turning the switch on and off again leaves OFF, the last change.
    form->CheckBox2->setChecked(false);
    EXPECT_EQ(TSettingsIni(ProgramIni()).ReadString("Settings", "PlaySound", ""), "OFF");
}

TEST_F(MainWindowTest, SaveImageFolderFailuresAreShownAndStartUpGoesOn)
{
    // A folder below a plain file cannot be created: the system's reason, then the folder.
    testenv::TFolders::Write(Folders.Desktop() + "/file", "");
    // The save folder sits below a plain file, so creating it fails with ENOTDIR.
    const QByteArray blocked = Folders.Desktop().toUtf8() + "/file/sub";
    StoreSettings("[Settings]\r\nSaveImageDirectory=" + blocked + "\r\nSaveImage=ON\r\n");
    bool timersArmed = false;
    // The hook runs while the box is shown during Create, and records whether all three timers had
    // already started by then.
    ui::SetDialogHook([&](const ui::DialogRequest& r) {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* f = qobject_cast<TAppForm*>(w))
                timersArmed = f->TimerCamLoad->isActive() && f->TimerAlarm->isActive() && f->TimerChecker->isActive();
        EXPECT_EQ(r.Caption, "WARNING");
        EXPECT_EQ(r.Icon, QMessageBox::Warning);
        EXPECT_TRUE(r.Text.startsWith("Not a directory")) << r.Text.toStdString();
        EXPECT_TRUE(r.Text.endsWith("\n\n" + QString::fromUtf8(blocked))) << r.Text.toStdString();
        return ui::DialogAnswer {};
    });
    auto form = Create();
    // The hook captures locals of this test, so it is replaced before any further box.
    testenv::RefuseDialogs();
    EXPECT_TRUE(timersArmed) << "the timers run inside a box shown while the window is created";
    // The failure does not turn Save Image off, and the later steps of start-up still ran.
    EXPECT_TRUE(form->CheckBox1->isChecked());
    EXPECT_EQ(TSettingsIni(ProgramIni()).ReadString("Settings", "PlaySoundFile", ""), DefaultAlarmFile);

    testenv::TDialogRecorder dialogs;
    form->EditSave->setText("");
    form->CheckBox1->setChecked(false);
    // With Save Image still on, these two steps give exactly one ERROR box, whose folder part is
    // empty, and the switch is then stored as OFF.
    ASSERT_EQ(dialogs.Requests.size(), 1u);
    EXPECT_EQ(dialogs.Requests[0].Caption, "ERROR");
    EXPECT_EQ(dialogs.Requests[0].Text, "Unable to create directory\n\n");
    EXPECT_EQ(TSettingsIni(ProgramIni()).ReadString("Settings", "SaveImage", ""), "OFF");
}

TEST_F(MainWindowTest, SettingsThatCannotBeWrittenShowTheErrorBoxAndTheControlKeepsItsState)
{
    auto form = Create();
    QFile::remove(ProgramIni());
    // A folder now stands at the settings path, so the next store fails.
    QDir(Folders.Program()).mkdir("settings.ini");
    testenv::TDialogRecorder dialogs;
    form->CheckBox2->setChecked(true);
    ASSERT_EQ(dialogs.Requests.size(), 1u);
    EXPECT_EQ(dialogs.Requests[0].Caption, "Skerrow");
    EXPECT_TRUE(dialogs.Requests[0].Text.contains("settings.ini")) << dialogs.Requests[0].Text.toStdString();
    // The failed write does not undo the user's change to the box.
    EXPECT_TRUE(form->CheckBox2->isChecked());
}

// A plain file that can neither be read (over the bound) nor removed (immutable): each
// write of a restored value fails in its own error box, and the later steps still run.
TEST_F(MainWindowTest, SettingsFileThatCanNeitherBeReadNorReplacedStillLetsStartUpFinish)
{
    StoreSettings("[Settings]\r\n");
    const QByteArray ini = QFile::encodeName(ProgramIni());
    // Over the read bound, so start-up tries to replace the file.
    ASSERT_EQ(::truncate(ini.constData(), 17 * 1024 * 1024), 0);
    // Sets or clears the file system's immutable flag through FS_IOC_GETFLAGS and FS_IOC_SETFLAGS;
    // it returns false when the file cannot be opened or either call fails, such as without the
    // needed privilege.
    const auto setImmutable = [&](bool on) {
        const int fd = ::open(ini.constData(), O_RDONLY | O_CLOEXEC);
        int flags = 0;
        bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        if (fd >= 0)
            ::close(fd);
        return done;
    };
    if (!setImmutable(true))
        GTEST_SKIP() << "no immutable files here (the superuser on a file system that has them)";
    std::vector<ui::DialogRequest> requests;
    {
        testenv::TDialogRecorder dialogs;
        auto form = Create();
        // Copied out before the recorder's scope ends.
        requests = dialogs.Requests;
        EXPECT_EQ(form->EditSave->text(), SaveImageDir);
        EXPECT_TRUE(QFileInfo::exists(Folders.Program() + "/list.txt"));
    }
    // Cleared so that the fixture can delete the folder afterwards.
    setImmutable(false);
    ASSERT_EQ(requests.size(), 2u);
    for (const ui::DialogRequest& r : requests) {
        EXPECT_EQ(r.Caption, "Skerrow");
        EXPECT_TRUE(r.Text.contains("settings.ini")) << r.Text.toStdString();
    }
}

TEST_F(MainWindowTest, UnreadableLanguageAndMissingAudioAreReportedAndTheCameraListStillLoads)
{
    QDir(Folders.Program()).mkdir("Languages");
    testenv::TFolders::Write(Folders.Program() + "/Languages/LanguageCodes.csv", "1031,German.lang.txt\r\n");
    // The byte 0xE4 followed by a line end is not valid UTF-8, so the German file cannot be read.
    testenv::TFolders::Write(Folders.Program() + "/Languages/German.lang.txt", "{Yes}J\xE4\r\n");
    for (const char* v : { "LANGUAGE", "LC_ALL", "LC_MESSAGES" })
        unsetenv(v);
    setenv("LANG", "de_DE.UTF-8", 1);
    const QByteArray driver = qgetenv("SDL_AUDIODRIVER");
    // An audio driver name that does not exist makes the audio engine fail to start.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);

    testenv::TDialogRecorder dialogs;
    auto form = Create();
    // Put back right after the window is built, so only its start-up sees the changed values.
    setenv("SDL_AUDIODRIVER", driver.constData(), 1);
    setenv("LANG", "C", 1);

    // The language box comes first, then the audio one.
    ASSERT_EQ(dialogs.Requests.size(), 2u);
    EXPECT_EQ(dialogs.Requests[0].Caption, "Skerrow");
    EXPECT_TRUE(dialogs.Requests[0].Text.contains("German.lang.txt")) << dialogs.Requests[0].Text.toStdString();
    EXPECT_EQ(dialogs.Requests[1].Caption, "Skerrow");
    EXPECT_EQ(dialogs.Requests[1].Text, "Could not initialize audio engine.");
    EXPECT_EQ(CameraListLines, SampleCameraLines());
    // The controls were restored before the language step.
    EXPECT_EQ(TSettingsIni(ProgramIni()).ReadString("Settings", "PlaySoundFile", ""), DefaultAlarmFile);
}

TEST_F(MainWindowTest, ComponentsCarryTheirNamesCaptionsAndSettings)
{
    auto form = Create();
    form->show();
    // The central area plus the status bar makes the window's inner size of 541 by 500.
    EXPECT_EQ(form->centralWidget()->size() + QSize(0, form->StatusBar1->height()), QSize(541, 500));
    EXPECT_EQ(form->font().family(), "Tahoma");
    EXPECT_EQ(form->Panel1->height(), 32);
    EXPECT_EQ(form->GroupBox1->height(), 86);
    EXPECT_EQ(form->GroupBox1->title(), "Detection");
    EXPECT_EQ(form->StatusBar1->height(), 23);
    EXPECT_EQ(form->Label5->text(), "Camera:");
    EXPECT_EQ(form->Label5->buddy(), form->cmbCameras);
    EXPECT_EQ(form->cmbCameras->maxVisibleItems(), 20);
    EXPECT_FALSE(form->cmbCameras->isEditable());
    EXPECT_EQ(form->CheckBox1->text(), "Save Image:");
    EXPECT_EQ(form->CheckBox2->text(), "Play Sound:");
    EXPECT_EQ(form->Button3->text(), "Select Directory...");
    EXPECT_EQ(form->Button4->text(), "Select Audio File...");
    EXPECT_EQ(form->OpenDialog1.DefaultExt, "mp3");
    EXPECT_EQ(form->OpenDialog1.Filter,
        "Audio Files (*.wav;*.mp3;*.mp2;*.mp1;*.aiff;*.ogg;*.m4a)|*.wav;*.mp3;*.mp2;*.mp1;*.aiff;*.ogg;*.m4a");
    EXPECT_EQ(form->TimerCamLoad->interval(), 1);
    EXPECT_EQ(form->TimerAlarm->interval(), 100);
    EXPECT_EQ(form->TimerChecker->interval(), 1000);
    ASSERT_NE(form->findChild<QWidget*>("RVCamView1"), nullptr);

    // The top bar's buttons, left to right at its right edge.
    struct Button {
        QToolButton* Widget;
        const char* Name;
        const char* Hint;
    };
    const Button buttons[] = { { form->ButtonPlay, "ButtonPlay", "Play" }, { form->ButtonStop, "ButtonStop", "Stop" },
        { form->Button1, "Button1", "Camera List" }, { form->Button2, "Button2", "Detection Settings" } };
    // Each button must lie to the right of the camera box and of the button before it.
    int lastX = form->cmbCameras->geometry().right();
    for (const Button& b : buttons) {
        EXPECT_EQ(b.Widget->objectName(), b.Name);
        EXPECT_EQ(b.Widget->toolTip(), b.Hint) << b.Name;
        EXPECT_EQ(b.Widget->size(), QSize(26, 26)) << b.Name;
        EXPECT_FALSE(b.Widget->icon().isNull()) << b.Name;
        EXPECT_GT(b.Widget->geometry().x(), lastX) << b.Name;
        lastX = b.Widget->geometry().x();
    }
    // The last button ends within 4 pixels of the panel's right edge.
    EXPECT_GE(form->Button2->geometry().right(), form->Panel1->width() - 4);
}

TEST_F(MainWindowTest, MenusHoldTheirItemsInOrder)
{
    auto form = Create();
    struct Item {
        const char* Name;
        const char* Caption; // empty for a separator
        bool Icon;
    };
    const std::vector<std::pair<QMenu*, std::vector<Item>>> menus = {
        { form->File1, { { "Exit1", "Exit", true } } },
        { form->Settings1,
            { { "CameraList1", "Camera List...", true }, { "DetectionSettings1", "Detection Settings...", true },
                { "WebcamSettings1", "Webcam Settings...", false }, { "N1", "", false },
                { "ResettoDefaults1", "Reset to Defaults...", false } } },
        { form->Help1,
            { { "Help2", "Online Help", true }, { "N3", "", false },
                { "UpdateNotifications1", "Update Notifications", false }, { "UpdateNotificationsBar", "", false },
                { "Language1", "Language...", true }, { "SendFeedback1", "Send &Feedback...", true },
                { "About1", "&About...", true } } },
    };
    QStringList titles;
    for (QAction* a : form->MainMenu1->actions())
        titles << a->text();
    EXPECT_EQ(titles, (QStringList { "File", "Settings", "Help" }));
    for (const auto& [menu, items] : menus) {
        const QList<QAction*> actions = menu->actions();
        ASSERT_EQ(actions.size(), qsizetype(items.size())) << menu->objectName().toStdString();
        for (size_t i = 0; i < items.size(); ++i) {
            QAction* a = actions[qsizetype(i)];
            EXPECT_EQ(a->objectName(), items[i].Name);
            // An empty caption marks a separator: its first character is checked against 0.
            EXPECT_EQ(a->isSeparator(), *items[i].Caption == 0) << items[i].Name;
            if (!a->isSeparator()) {
                EXPECT_EQ(a->text(), items[i].Caption);
            }
            EXPECT_EQ(!a->icon().isNull(), items[i].Icon) << items[i].Name;
        }
    }
    EXPECT_EQ(form->Help2->shortcut(), QKeySequence(Qt::Key_F1));
    EXPECT_TRUE(form->UpdateNotifications1->isCheckable());
    EXPECT_TRUE(form->UpdateNotifications1->isChecked());
    // Update Notifications shows checked but cannot be changed.
    EXPECT_FALSE(form->UpdateNotifications1->isEnabled());
    EXPECT_FALSE(form->Language1->isVisible());
    // Each named image of the image list must draw at 16 pixels.
    for (const char* icon :
        { "exit", "help", "feedback", "flag", "about", "play", "stop", "pencil", "settings32", "folder32", "Item8" })
        EXPECT_FALSE(form->VirtualImageList1->Icon(icon).pixmap(16, 16).isNull()) << icon;
}

TEST_F(MainWindowTest, StatusTextStaysAfterTheMenusAreHovered)
{
    auto form = Create();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // The status text that must survive the menu hovering below.
    form->StatusChange(form->RVCamera1, "Playing");

    // Hovering a menu title and an item sends their (empty) hints to the window.
    QAction* help = form->Help1->menuAction();
    // Moving over the Help title and making it active opens the menu; the items made active in
    // turn send their empty status tips.
    QTest::mouseMove(form->MainMenu1, form->MainMenu1->actionGeometry(help).center());
    form->MainMenu1->setActiveAction(help);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Help1->isVisible(); }, 5000));
    form->Help1->setActiveAction(form->About1);
    form->Help1->setActiveAction(form->Help2);
    form->Help1->close();
    form->MainMenu1->setActiveAction(nullptr);
    QCoreApplication::processEvents();
    // The empty tips did not wipe the camera status.
    EXPECT_EQ(form->StatusBar1->currentMessage(), "Playing");

    // A hint of its own shows while hovered, then the status comes back.
    QStatusTipEvent tip("A hint");
    QCoreApplication::sendEvent(form->MainMenu1, &tip);
    EXPECT_EQ(form->StatusBar1->currentMessage(), "A hint");
    QStatusTipEvent gone(QString {});
    QCoreApplication::sendEvent(form->MainMenu1, &gone);
    EXPECT_EQ(form->StatusBar1->currentMessage(), "Playing");

    // A later status change still shows at once.
    form->StatusChange(form->RVCamera1, "Video stream is finished");
    EXPECT_EQ(form->StatusBar1->currentMessage(), "Video stream is finished");
}

// The program's own icon draws at the sizes a desktop asks for: opaque in its middle,
// clear in its corners.
TEST_F(MainWindowTest, TheProgramsIconDraws)
{
    for (int size : { 16, 48, 256 }) {
        const QImage image = resources::AppIcon().pixmap(size, size).toImage();
        ASSERT_EQ(image.size(), QSize(size, size));
        // Full alpha in the middle and none at the top-left pixel, at every size.
        EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255) << size;
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << size;
    }
}

TEST_F(MainWindowTest, ExitClosesTheWindowAndSettingsButtonsShowTheSettingsWindow)
{
    auto form = Create();
    // Made with the main window as parent and put into the global FormDetectionSettings, which the
    // button and the menu item show.
    auto* settings = new TFormDetectionSettings(form.get(), form.get());
    FormDetectionSettings = settings;
    form->show();

    form->Button2->click();
    EXPECT_TRUE(settings->isVisible());
    settings->hide();
    form->DetectionSettings1->trigger();
    EXPECT_TRUE(settings->isVisible());
    EXPECT_EQ(form->DetectionSettings, settings);

    // Exit must hide the window and send Closed exactly once.
    QSignalSpy closed(form.get(), &TAppForm::Closed);
    form->Exit1->trigger();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(MainWindowTest, ClosingDuringAStreamReturnsOnlyAfterTheStreamHasEnded)
{
    // A local scene server gives the camera a stream to play.
    skerrow::test::SceneServer camera;
    camera.Start();
    auto form = Create();
    form->show();
    form->RVCamera1->URL = QString::fromStdString(camera.Url());
    form->RVCamera1->PlayVideoStream();
    // The view shows the camera's picture.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->RVCamView1->HasFrame(); }, 10000));
    ASSERT_TRUE(form->RVCamera1->IsVideoPlaying());

    form->close();
    // Checked right after close returns: the stream has already ended, with no waiting.
    EXPECT_FALSE(form->RVCamera1->IsVideoPlaying());
}

TEST_F(MainWindowTest, ExitEndsAStreamWhoseFramesGoThroughAnEndlessEmboss)
{
    skerrow::test::SceneServer camera;
    camera.Start();
    auto form = Create();
    form->show();
    // The detector's buffers and lock are set up by hand, and the largest emboss value makes the
    // filtering of a frame run on without end.
    form->NewFrame = std::make_unique<TRVMBitmap>();
    form->LastFrame = std::make_unique<TGreyFrame>();
    form->CriticalSection = std::make_unique<std::mutex>();
    form->FEmboss = true;
    form->FEmbossValue = std::numeric_limits<int32_t>::max();
    form->RVCamera1->URL = QString::fromStdString(camera.Url());
    form->RVCamera1->PlayVideoStream();
    // The frame handler holds the detector's lock while it filters the first frame.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // A lock that cannot be taken means the frame handler is inside the filter.
            if (!form->CriticalSection->try_lock())
                return true;
            form->CriticalSection->unlock();
            return false;
        },
        10000));

    form->Exit1->trigger();
    // Exit still stops the stream although the handler does not leave the filter.
    EXPECT_FALSE(form->RVCamera1->IsVideoPlaying());
}

TEST_F(MainWindowTest, MotionChangePostedFromAnotherThreadReachesTheWindow)
{
    auto form = Create();
    struct Counter : QObject {
        int Seen = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            // Counts every WMUserEventType event that passes the window, and lets it through.
            Seen += e->type() == WMUserEventType;
            return false;
        }
    } counter;
    form->installEventFilter(&counter);
    std::thread camera([&] { form->PostWMUser(); });
    camera.join();
    // Delivers the posted event now, so the count does not depend on when the loop would run.
    QCoreApplication::sendPostedEvents(form.get(), WMUserEventType);
    EXPECT_EQ(counter.Seen, 1);
}

TEST_F(MainWindowTest, StartRemovesTheTemporariesOfKilledWritesAndNothingElse)
{
    const QString keys = QFileInfo(os::DataProtectionKeyPath()).path();
    const QString store = Folders.Config() + "/QB/ServiceModules";
    // A process that has ended: its number is free until the system reuses it.
    const pid_t ended = ::fork();
    // The child exits at once and is reaped below, so its pid names a process that no longer runs.
    if (ended == 0)
        ::_exit(0);
    ASSERT_GT(ended, 0);
    ::waitpid(ended, nullptr, 0);
    // The temporary suffix of a write: .skerrow-, a process number, six characters and .tmp; the
    // number here is the ended child's.
    const QString stale = ".skerrow-" + QString::number(ended) + "-a1B2c3.tmp";

    // Snapshots go to the chosen folder, or to the desktop's when none was chosen.
    for (const QString& snapshots : { Folders.Desktop() + "/shots", QString() }) {
        const QString shots = snapshots.isEmpty() ? Folders.Desktop() + "/Detections" : snapshots;
        SCOPED_TRACE(shots.toStdString());
        for (const QString& folder : { shots, keys, store })
            QDir().mkpath(folder);
        // An empty settings file leaves the snapshot folder at its default.
        StoreSettings(
            snapshots.isEmpty() ? QByteArray() : "[Settings]\r\nSaveImageDirectory=" + snapshots.toUtf8() + "\r\n");
        // Temporaries named after the program's files, the key file, a snapshot and a store entry,
        // spread over each folder that start-up cleans.
        const QStringList litter = { Folders.Program() + "/.list.txt" + stale,
            Folders.Program() + "/.settings.ini" + stale, Folders.Program() + "/.start.sh" + stale,
            keys + "/.data-protection.key" + stale, shots + "/.20240131_235959_007.jpg" + stale,
            store + "/.0123456789ABCDEF0123456789ABCDEF.ini" + stale };
        // Look-alikes that lack the temporary suffix of an ended process must survive.
        const QStringList kept = { Folders.Program() + "/list.txt.AbCdEf", shots + "/20240131_235959_007.jpg" };
        for (const QString& f : litter + kept)
            testenv::TFolders::Write(f, "x");

        // Building the window alone does the cleaning.
        const auto form = Create();
        for (const QString& f : litter)
            EXPECT_FALSE(QFileInfo::exists(f)) << f.toStdString();
        for (const QString& f : kept)
            EXPECT_TRUE(QFileInfo::exists(f)) << f.toStdString();
    }
}

} // namespace
