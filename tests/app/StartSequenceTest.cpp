#include "app/SettingsIni.h"
#include "app/StartWindows.h"
#include "app/main.h"
#include "cameras/CamList.h"
#include "cameras/SampleCamList.h"
#include "detector/detectionsettings.h"
#include "platform/camera/RVCamView.h"
#include "platform/camera/RVCamera.h"
#include "platform/camera/RVWebCamDialog.h"
#include "platform/os/AppGlobals.h"
#include "platform/ui/Shell.h"
#include "tests/support/SceneServer.h"

#include "tests/support/QtTestEnv.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QLineEdit>
#include <QSlider>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <vector>

// Readable failures.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace
{

// A list line of a camera played by its address (no host: never searched).
QByteArray AddressLine(const QByteArray& alias, const QByteArray& url = {})
{
    // Fields are separated by pipes and the line ends in CRLF; with no url argument the address is
    // left empty.
    return "alias=" + alias + "|url=" + url + "|host=|port=|login=|password=\r\n";
}

class StartSequenceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testenv::App();
        CamListInitialization();
        // No webcams are listed, so cmbCameras holds only list.txt entries unless a test sets its
        // own lister.
        TRVCamera::WebcamListerForTests = [](QStringList& list) { list.clear(); };
        // Start windows count as missing until CreateWindows or a test says otherwise, so the
        // start timer keeps waiting.
        SetStartWindowsCreated(false);
        // Each shell request is recorded and reported as done, so no browser or program is really
        // started.
        ui::SetShellHook([this](const ui::ShellRequest& r) {
            Shell.push_back(r);
            return true;
        });
    }

    void TearDown() override
    {
        // The form goes first, so whatever its destruction does still reaches the test's hooks
        // before they are cleared.
        Form.reset();
        SetStartWindowsCreated(false);
        ui::SetShellHook(nullptr);
        TRVCamera::WebcamListerForTests = nullptr;
    }

    QString Ini() const { return Folders.Program() + "/settings.ini"; }
    QString List() const { return Folders.Program() + "/list.txt"; }
    void WriteList(const QByteArray& lines) { testenv::TFolders::Write(List(), lines); }
    void StoreLastCamera(const QByteArray& name)
    {
        testenv::TFolders::Write(Ini(), "[Settings]\r\nLastCamera=" + name + "\r\n");
    }
    // The file is read anew on each call, so this shows what is on disk; "<absent>" tells a
    // missing key apart from an empty value.
    QString StoredLastCamera() const { return TSettingsIni(Ini()).ReadString("Settings", "LastCamera", "<absent>"); }

    // The main window and, as the entry point does, the windows after it.
    void CreateWindows()
    {
        Form = std::make_unique<TAppForm>();
        // This goes into the global that the start sequence reads its detection parameters from.
        FormDetectionSettings = new TFormDetectionSettings(Form.get(), Form.get());
        SetStartWindowsCreated(true);
    }
    bool StartSequenceRan()
    {
        // The start timer stops once the start sequence has run; this processes events for up to 5
        // s while waiting for that.
        return QTest::qWaitFor([&] { return !Form->TimerCamLoad->isActive(); }, 5000);
    }
    // Every status text the window shows from now on.
    void RecordStatus()
    {
        // Empty texts are dropped because clearing the status bar also emits messageChanged with
        // an empty string.
        QObject::connect(Form->StatusBar1, &QStatusBar::messageChanged, [this](const QString& text) {
            if (!text.isEmpty())
                Status.push_back(text);
        });
    }
    bool StatusShown(const QString& text, int timeoutMs = 10000)
    {
        return QTest::qWaitFor(
            [&] { return std::find(Status.begin(), Status.end(), text) != Status.end(); }, timeoutMs);
    }

    testenv::TFolders Folders;
    std::unique_ptr<TAppForm> Form;
    std::vector<ui::ShellRequest> Shell;
    std::vector<QString> Status;
};

TEST_F(StartSequenceTest, WaitsForEveryStartWindowAlsoInsideAStartUpBox)
{
    WriteList(AddressLine("Yard"));
    // The old value is kept to put back afterwards; an unknown driver makes audio setup fail, so a
    // box opens while TAppForm is still being built.
    const QByteArray driver = qgetenv("SDL_AUDIODRIVER");
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    bool ranInsideBox = true;
    ui::SetDialogHook([&](const ui::DialogRequest& r) {
        EXPECT_EQ(r.Text, "Could not initialize audio engine.");
        // The start timer ticks in the box's loop, but no other window exists yet.
        QTest::qWait(30);
        // This is true if the timer already fired or frames already exist, either of which would
        // mean the start ran inside the box; AppForm is used because Form is not yet assigned.
        ranInsideBox = !AppForm->TimerCamLoad->isActive() || AppForm->NewFrame != nullptr;
        return ui::DialogAnswer {};
    });
    Form = std::make_unique<TAppForm>();
    setenv("SDL_AUDIODRIVER", driver.constData(), 1);
    testenv::RefuseDialogs();
    EXPECT_FALSE(ranInsideBox);

    // The detection-settings window alone is not enough.
    FormDetectionSettings = new TFormDetectionSettings(Form.get(), Form.get());
    // 30 ms gives the timer a chance to fire if it wrongly regarded the windows as ready.
    QTest::qWait(30);
    EXPECT_TRUE(Form->TimerCamLoad->isActive());
    EXPECT_EQ(Form->NewFrame, nullptr);
    EXPECT_EQ(Form->cmbCameras->count(), 0);

    SetStartWindowsCreated(true);
    ASSERT_TRUE(StartSequenceRan());
    EXPECT_NE(Form->NewFrame, nullptr);
    EXPECT_NE(Form->LastFrame, nullptr);
    EXPECT_NE(Form->CriticalSection, nullptr);
    EXPECT_EQ(Form->cmbCameras->count(), 1);
    EXPECT_EQ(StoredLastCamera(), "Yard");
}

TEST_F(StartSequenceTest, TakesTheDetectionParametersFromTheSettingsWindow)
{
    WriteList("");
    CreateWindows();
    FormDetectionSettings->txtGridWidth->setText("16");
    // "x" is not a number; the expected height of 1 makes the pixel count 16 × 1 = 16.
    FormDetectionSettings->txtGridHeight->setText("x");
    FormDetectionSettings->tbNoise->setValue(7);
    FormDetectionSettings->tbDetectThreshold->setValue(30);
    FormDetectionSettings->cmbNeighbors->setCurrentText("3");
    FormDetectionSettings->cbEmboss->setChecked(true);
    FormDetectionSettings->txtEmboss->setText("4");
    // The settings window's own handlers may already have copied some of them.
    Form->FNoiseReductionLevel = -1;
    Form->FDetectThreshold = -1;
    Form->FNeighborLevel = -1;
    Form->FEmboss = false;
    ASSERT_TRUE(StartSequenceRan());
    EXPECT_EQ(Form->GridCellWidth, 16);
    EXPECT_EQ(Form->GridCellHeight, 1);
    EXPECT_EQ(Form->GridCellPixelCount, 16);
    EXPECT_EQ(Form->FNoiseReductionLevel, 7);
    EXPECT_EQ(Form->FDetectThreshold, 30);
    EXPECT_EQ(Form->FNeighborLevel, 3);
    EXPECT_TRUE(Form->FEmboss);
    EXPECT_EQ(Form->FEmbossValue, 4);
}

TEST_F(StartSequenceTest, BadFilterValueEndsTheRunInTheErrorBoxBeforeAnyCameraStarts)
{
    WriteList(AddressLine("Yard"));
    StoreLastCamera("Gate");
    CreateWindows();
    testenv::TDialogRecorder dialogs;
    // The settings window reports it itself first.
    FormDetectionSettings->txtEdgeDetect->setText("ten");
    dialogs.Requests.clear();
    ASSERT_TRUE(StartSequenceRan());
    QTest::qWait(20);
    ASSERT_EQ(dialogs.Requests.size(), 1u);
    EXPECT_EQ(dialogs.Requests[0].Text, "'ten' is not a valid integer value");
    // No camera was chosen, so LastCamera keeps its stored value.
    EXPECT_EQ(StoredLastCamera(), "Gate");
    EXPECT_FALSE(Form->RVCamera1->IsVideoPlaying());
    // The frames and the lock come first, so the detector is ready for the next run.
    EXPECT_NE(Form->CriticalSection, nullptr);
}

TEST_F(StartSequenceTest, ChoosesTheFirstItemEqualToLastCameraElseTheFirstItem)
{
    struct Case {
        QByteArray Stored;
        int Index;
        QString Chosen;
    };
    // The list order is Yard 0, yard 1, Gate 2, Gate 3. "Gate" matches index 2 first; "yard"
    // matches only 1 because case counts; "YARD" and "" match nothing, so index 0 is chosen and
    // "Yard" is stored.
    const Case cases[] = {
        { "Gate", 2, "Gate" }, // two equal items: the first
        { "yard", 1, "yard" }, // case counts
        { "YARD", 0, "Yard" }, // no item: the first, and LastCamera takes its text
        { "", 0, "Yard" },
    };
    for (const Case& c : cases) {
        WriteList(AddressLine("Yard") + AddressLine("yard") + AddressLine("Gate") + AddressLine("Gate"));
        StoreLastCamera(c.Stored);
        CreateWindows();
        RecordStatus();
        ASSERT_TRUE(StartSequenceRan()) << c.Stored.constData();
        EXPECT_EQ(Form->cmbCameras->currentIndex(), c.Index) << c.Stored.constData();
        EXPECT_EQ(StoredLastCamera(), c.Chosen) << c.Stored.constData();
        // The choice was started: an entry without an address fails as a stream.
        EXPECT_TRUE(StatusShown("Playing video stream...")) << c.Stored.constData();
        // A fresh form and an empty record for each case, so the next CreateWindows starts over.
        Form.reset();
        Status.clear();
    }
}

TEST_F(StartSequenceTest, EmptyChoiceStartsNothingAndKeepsLastCamera)
{
    WriteList("");
    StoreLastCamera("Gate");
    CreateWindows();
    RecordStatus();
    ASSERT_TRUE(StartSequenceRan());
    QTest::qWait(20);
    EXPECT_EQ(Form->cmbCameras->count(), 0);
    // With no items the index is -1, and no status text shows because nothing was started.
    EXPECT_EQ(Form->cmbCameras->currentIndex(), -1);
    EXPECT_EQ(StoredLastCamera(), "Gate");
    EXPECT_TRUE(Status.empty());
    EXPECT_FALSE(Form->RVCamera1->IsVideoPlaying());
}

TEST_F(StartSequenceTest, OnlyTheUsersChoiceRunsTheChangeHandler)
{
    // The listed webcam comes before the list entries: Desk cam 0, Yard 1, Gate 2.
    TRVCamera::WebcamListerForTests = [](QStringList& list) { list = QStringList { "Desk cam" }; };
    WriteList(AddressLine("Yard") + AddressLine("Gate"));
    StoreLastCamera("Yard");
    CreateWindows();
    ASSERT_TRUE(StartSequenceRan());
    EXPECT_EQ(Form->cmbCameras->itemText(0), "Desk cam");
    EXPECT_EQ(Form->cmbCameras->currentIndex(), 1);

    // A change made by code must not store LastCamera; only a user's choice does.
    Form->cmbCameras->setCurrentIndex(2);
    QTest::qWait(10);
    EXPECT_EQ(StoredLastCamera(), "Yard");

    // The form is shown and the combo focused so the key clicks reach it.
    Form->show();
    Form->cmbCameras->setFocus();
    // Up moves from Gate to Yard, which equals the stored value; the next Up reaches Desk cam,
    // which is stored and selects webcam device 0.
    QTest::keyClick(Form->cmbCameras, Qt::Key_Up);
    EXPECT_EQ(Form->cmbCameras->currentIndex(), 1);
    EXPECT_EQ(StoredLastCamera(), "Yard");
    QTest::keyClick(Form->cmbCameras, Qt::Key_Up);
    EXPECT_EQ(StoredLastCamera(), "Desk cam");
    EXPECT_EQ(Form->RVCamera1->DeviceType, rvdtWebCamera);
    EXPECT_EQ(Form->RVCamera1->VideoDeviceIndex, 0);
}

TEST_F(StartSequenceTest, WebcamSettingsWhileANetworkCameraIsChosenShowsNothing)
{
    WriteList(AddressLine("Yard"));
    CreateWindows();
    ASSERT_TRUE(StartSequenceRan());
    ASSERT_EQ(Form->RVCamera1->DeviceType, rvdtIPCamera);
    EXPECT_EQ(Form->RVWebCamDialog1->Camera, Form->RVCamera1);
    bool shown = false;
    // Closes any dialog that would otherwise wait for a user.
    QTimer closer;
    // This polls every 20 ms; if trigger opened a modal dialog, that dialog's own loop would run
    // this timer, which records it and closes it.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            shown = true;
            modal->close();
        }
    });
    closer.start(20);
    Form->WebcamSettings1->trigger();
    EXPECT_FALSE(shown);
}

TEST_F(StartSequenceTest, StatusAndEnableRequestsReachTheWindowUntilItIsDestroyed)
{
    WriteList("");
    CreateWindows();
    ASSERT_TRUE(StartSequenceRan());
    // The loader's callbacks reach the form straight away, without going through the event loop.
    CamListLoader->OnStatusChange(Form->RVCamera1, "Camera exists");
    EXPECT_EQ(Form->StatusBar1->currentMessage(), "Camera exists");
    CamListLoader->OnEnableControls(false);
    EXPECT_FALSE(Form->cmbCameras->isEnabled());
    CamListLoader->OnEnableControls(true);
    EXPECT_TRUE(Form->cmbCameras->isEnabled());

    Form.reset();
    // A window that is gone is no longer called.
    EXPECT_FALSE(CamListLoader->OnStatusChange);
    EXPECT_FALSE(CamListLoader->OnEnableControls);
}

TEST_F(StartSequenceTest, OnlineHelpOpensTheProductsHelpPage)
{
    // As the cases show, the product name is lowercased with each space turned into a hyphen (two
    // spaces become two hyphens), and non-ASCII letters are percent-encoded as UTF-8 without
    // lowercasing, so Ä becomes %C3%84.
    setenv("SKERROW_MAKER_HOST", "help.test.example", 1);
    Form = std::make_unique<TAppForm>();
    struct Case {
        QString Product;
        QString Address;
    };
    const Case cases[] = {
        { "Skerrow", "http://help.test.example/help/skerrow/" },
        { "Skerrow Motion  Pro", "http://help.test.example/help/skerrow-motion--pro/" },
        { "\u00C4rger CAM-2", "http://help.test.example/help/%C3%84rger-cam-2/" },
    };
    const QString product = AppProduct;
    for (const Case& c : cases) {
        AppProduct = c.Product;
        Shell.clear();
        Form->Help2->trigger();
        ASSERT_EQ(Shell.size(), 1u) << c.Product.toStdString();
        EXPECT_EQ(Shell[0].Kind, ui::ShellKind::OpenWebPage);
        EXPECT_EQ(Shell[0].Target, c.Address);
    }
    // A desktop that cannot open the page shows nothing.
    ui::SetShellHook([](const ui::ShellRequest&) { return false; });
    Form->Help2->trigger();
    // The global product name and the environment are put back for later tests.
    AppProduct = product;
    unsetenv("SKERROW_MAKER_HOST");
}

TEST_F(StartSequenceTest, ResetAnsweredNoChangesNothing)
{
    Form = std::make_unique<TAppForm>();
    // This is the file as the constructor left it, to compare after the refused reset.
    const QByteArray settings = testenv::TFolders::Read(Ini());
    std::vector<ui::DialogRequest> asked;
    ui::SetDialogHook([&](const ui::DialogRequest& r) {
        asked.push_back(r);
        return ui::DialogAnswer { QMessageBox::No, {} };
    });
    Form->ResettoDefaults1->trigger();
    testenv::RefuseDialogs();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Caption, "Confirmation");
    EXPECT_EQ(asked[0].Text, "Restart Application?");
    EXPECT_EQ(asked[0].Buttons, (QList<QMessageBox::StandardButton> { QMessageBox::Yes, QMessageBox::No }));
    EXPECT_EQ(asked[0].ButtonTexts, (QStringList { "Yes", "No" }));
    EXPECT_TRUE(Shell.empty());
    EXPECT_EQ(testenv::TFolders::Read(Ini()), settings);
    EXPECT_TRUE(QFileInfo::exists(List()));
    EXPECT_FALSE(ApplicationTerminated());
}

TEST_F(StartSequenceTest, ResetAnsweredYesDeletesBothFilesStartsANewInstanceAndEnds)
{
    QDir(Folders.Program()).mkdir("Languages");
    // Language code 1031 maps to the German file, whose lines pair braced source texts with their
    // translations.
    testenv::TFolders::Write(Folders.Program() + "/Languages/LanguageCodes.csv", "1031,German.lang.txt\r\n");
    testenv::TFolders::Write(Folders.Program() + "/Languages/German.lang.txt",
        "{Restart Application?}Anwendung neu starten?\r\n{Confirmation}Best\xC3\xA4tigung\r\n{Yes}Ja\r\n{No}Nein\r\n");
    // Overriding locale variables are cleared so LANG alone picks the language; LANG is only
    // changed while the form is built, and the language chosen then must persist.
    for (const char* v : { "LANGUAGE", "LC_ALL", "LC_MESSAGES" })
        unsetenv(v);
    setenv("LANG", "de_DE.UTF-8", 1);
    Form = std::make_unique<TAppForm>();
    setenv("LANG", "C", 1);
    ASSERT_TRUE(QFileInfo::exists(Ini()));
    ASSERT_TRUE(QFileInfo::exists(List()));

    std::vector<ui::DialogRequest> asked;
    ui::SetDialogHook([&](const ui::DialogRequest& r) {
        asked.push_back(r);
        return ui::DialogAnswer { QMessageBox::Yes, {} };
    });
    bool filesGoneAtRestart = false;
    ui::SetShellHook([&](const ui::ShellRequest& r) {
        Shell.push_back(r);
        // Checked at the moment of the restart request, so the files must be gone before the new
        // instance is started.
        filesGoneAtRestart = !QFileInfo::exists(Ini()) && !QFileInfo::exists(List());
        return true;
    });
    QEventLoop loop;
    // The reset is queued into this loop, so the application's exit ends it with 0; if the 10 s
    // timer fires first, it exits with 1 instead.
    QTimer::singleShot(0, Form.get(), [this] { Form->ResettoDefaults1->trigger(); });
    QTimer::singleShot(10000, &loop, [&] { loop.exit(1); });
    EXPECT_EQ(loop.exec(), 0) << "the application was not ended";
    testenv::RefuseDialogs();

    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Caption, "Best\u00E4tigung");
    EXPECT_EQ(asked[0].Text, "Anwendung neu starten?");
    EXPECT_EQ(asked[0].ButtonTexts, (QStringList { "Ja", "Nein" }));
    ASSERT_EQ(Shell.size(), 1u);
    EXPECT_EQ(Shell[0].Kind, ui::ShellKind::StartProgram);
    // The same program is restarted, with no arguments.
    EXPECT_EQ(Shell[0].Target, QCoreApplication::applicationFilePath());
    EXPECT_TRUE(Shell[0].Arguments.isEmpty());
    EXPECT_TRUE(filesGoneAtRestart);
    EXPECT_TRUE(ApplicationTerminated());

    // The ending instance writes nothing on its way out.
    Form.reset();
    EXPECT_FALSE(QFileInfo::exists(Ini()));
    EXPECT_FALSE(QFileInfo::exists(List()));
    // The global flag is cleared so later tests do not start already ended.
    SetApplicationTerminated(false);
}

// A special file in a data file's place is the user's: Reset removes the plain files only.
TEST_F(StartSequenceTest, ResetLeavesASpecialFileInPlaceOfTheSettings)
{
    // The FIFO is placed before the form exists, so construction and reset both meet it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(Ini()).constData(), 0600), 0);
    Form = std::make_unique<TAppForm>();
    ASSERT_TRUE(QFileInfo::exists(List()));
    ui::SetDialogHook([&](const ui::DialogRequest&) { return ui::DialogAnswer { QMessageBox::Yes, {} }; });
    // Waited for without an event loop of its own: the application's exit ends every
    // loop started afterwards in this process at once.
    QTimer::singleShot(0, Form.get(), [this] { Form->ResettoDefaults1->trigger(); });
    EXPECT_TRUE(QTest::qWaitFor([] { return ApplicationTerminated(); }, 10000)) << "the application was not ended";
    testenv::RefuseDialogs();
    // Even with the FIFO in place, the restart is still requested, exactly once.
    EXPECT_EQ(Shell.size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(List()));
    struct stat st {
    };
    EXPECT_TRUE(::lstat(QFile::encodeName(Ini()).constData(), &st) == 0 && S_ISFIFO(st.st_mode));
    Form.reset();
    SetApplicationTerminated(false);
}

// With a camera playing on 127.0.0.1.
class StartSequenceCameraTest : public StartSequenceTest
{
protected:
    void SetUp() override
    {
        StartSequenceTest::SetUp();
        // The base setup runs first; in TearDown the form is destroyed before the server stops, so
        // the stream ends with the window already gone.
        Camera.Start();
    }
    void TearDown() override
    {
        StartSequenceTest::TearDown();
        Camera.Stop();
    }
    QByteArray SceneLine(const QByteArray& alias) const
    {
        return AddressLine(alias, QByteArray::fromStdString(Camera.Url()));
    }
    bool Playing()
    {
        return QTest::qWaitFor(
            [&] { return Form->RVCamView1->HasFrame() && Form->RVCamera1->IsVideoPlaying(); }, 10000);
    }

    skerrow::test::SceneServer Camera;
};

TEST_F(StartSequenceCameraTest, RunAfterSaveKeepsFramesAndLockAndStartsTheChoiceAgain)
{
    WriteList(SceneLine("Scene"));
    CreateWindows();
    RecordStatus();
    ASSERT_TRUE(StartSequenceRan());
    ASSERT_TRUE(Playing());
    ASSERT_TRUE(StatusShown("Playing"));
    EXPECT_EQ(Form->GridCellWidth, 10);
    // Raw pointers are kept to check identity after the second run.
    const TRVMBitmap* newFrame = Form->NewFrame.get();
    const TGreyFrame* lastFrame = Form->LastFrame.get();
    const std::mutex* lock = Form->CriticalSection.get();

    // A new cell size waits for the next run.
    FormDetectionSettings->txtGridWidth->setText("20");
    EXPECT_EQ(Form->GridCellWidth, 10);

    // What the camera-list window does after its Save.
    WriteList(AddressLine("Other") + SceneLine("Scene"));
    StoreLastCamera("Scene");
    // Loading the list and restarting the timer repeat the start sequence; LastCamera "Scene" now
    // sits at index 1, behind "Other".
    Form->LoadCameraList();
    Status.clear();
    Form->TimerCamLoad->start();
    ASSERT_TRUE(StartSequenceRan());
    EXPECT_EQ(Form->cmbCameras->count(), 2);
    EXPECT_EQ(Form->cmbCameras->currentIndex(), 1);
    EXPECT_EQ(Form->GridCellWidth, 20);
    EXPECT_EQ(Form->NewFrame.get(), newFrame);
    EXPECT_EQ(Form->LastFrame.get(), lastFrame);
    EXPECT_EQ(Form->CriticalSection.get(), lock);
    ASSERT_TRUE(StatusShown("Playing"));
    // The second stream served shows the same camera was started again.
    EXPECT_EQ(Camera.StreamsServed(), 2);
    // A listed camera is stopped without a text of its own; its end arrives inside the wait.
    ASSERT_GE(Status.size(), 3u);
    const std::vector<QString> restart(Status.begin(), Status.begin() + 3);
    EXPECT_EQ(restart,
        (std::vector<QString> {
            "Video stream is finished", "Playing video stream...", "Preparing to receive video..." }));
}

TEST_F(StartSequenceCameraTest, StopAndPlayButtonsStopAndRestartTheStream)
{
    WriteList(SceneLine("Scene"));
    CreateWindows();
    RecordStatus();
    ASSERT_TRUE(StartSequenceRan());
    ASSERT_TRUE(StatusShown("Playing"));

    Form->ButtonStop->click();
    ASSERT_TRUE(StatusShown("Video stream is finished"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Form->RVCamera1->IsVideoPlaying(); }, 10000));

    Status.clear();
    Form->ButtonPlay->click();
    ASSERT_TRUE(StatusShown("Playing"));
    EXPECT_EQ(Status.front(), "Preparing to receive video...");
    EXPECT_EQ(Camera.StreamsServed(), 2);
}

TEST_F(StartSequenceCameraTest, SearchDisablesTheChoiceUntilItsEndArrives)
{
    // Host and port with no url send the start into a search on the scene server's port.
    WriteList("alias=Searched|url=|host=127.0.0.1|port=" + QByteArray::number(Camera.Port()) + "|login=|password=\r\n");
    CreateWindows();
    RecordStatus();
    // Every change of the choice's enabled state, in order.
    struct EnabledLog : QObject {
        std::vector<bool> Changes;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::EnabledChange)
                Changes.push_back(static_cast<QWidget*>(o)->isEnabled());
            // Returning false lets every event still reach the combo.
            return false;
        }
    } enabled;
    Form->cmbCameras->installEventFilter(&enabled);
    ASSERT_TRUE(StartSequenceRan());
    // The scene camera answers none of the makes' paths.
    ASSERT_TRUE(StatusShown("Camera is not found", 30000));
    // The combo is disabled once when the search begins and enabled once when its end arrives.
    EXPECT_EQ(enabled.Changes, (std::vector<bool> { false, true }));
    EXPECT_EQ(Status.front(), "Connecting to the camera...");
    // The filter is a local object, so it must be removed before it goes out of scope while the
    // form lives on until TearDown.
    Form->cmbCameras->removeEventFilter(&enabled);
}

TEST_F(StartSequenceCameraTest, StreamEndDuringDestructionIsNotShown)
{
    WriteList(SceneLine("Scene"));
    CreateWindows();
    ASSERT_TRUE(StartSequenceRan());
    ASSERT_TRUE(Playing());
    bool destroying = false;
    std::vector<QString> shownWhileDestroying;
    // Connected only after playing starts, so only texts from the destruction itself are caught;
    // destroying the status bar also ends this connection.
    QObject::connect(Form->StatusBar1, &QStatusBar::messageChanged, [&](const QString& text) {
        if (destroying)
            shownWhileDestroying.push_back(text);
    });
    destroying = true;
    Form.reset();
    EXPECT_TRUE(shownWhileDestroying.empty());
}

} // namespace
