// The alarm tick, the snapshot files and the controls of the group "Detection" on the
// real main window. Snapshots come from a real camera on the scene server, stopped once
// it has shown a picture so that the component keeps returning that picture.

#include "app/SettingsIni.h"
#include "app/main.h"
#include "detector/Snapshot.h"
#include "platform/audio/Mixer.h"
#include "platform/audio/SoundCache.h"
#include "platform/camera/RVCamera.h"
#include "tests/platform/audio/AudioTestSupport.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/QtTestEnv.h"
#include "tests/support/SceneServer.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <chrono>
#include <memory>

namespace
{

using namespace std::chrono_literals;

// Stamp1 carries 7 ms, so file names show "_007". Stamp2 is one millisecond later (7 ms counts as
// 0.007 s) and crosses a day and a month, which gives a second, later-sorting base name.
const QDateTime Stamp1(QDate(2024, 1, 31), QTime(23, 59, 59, 7));
const QDateTime Stamp2(QDate(2024, 2, 1), QTime(0, 0, 0, 0));

class AlarmActionsTest : public ::testing::Test
{
protected:
    // The snapshot clock is hooked to the fixture's Clock, so a test sets the stamp of the next
    // file just by assigning Clock.
    void SetUp() override
    {
        testenv::App();
        Clock = Stamp1;
        SetSnapshotClock([this] { return Clock; });
    }
    void TearDown() override
    {
        // The window is destroyed before the clock hook is cleared, since the hook captures this
        // fixture.
        Form.reset();
        SetSnapshotClock(nullptr);
        testenv::RefuseDialogs();
    }

    // The window with its timers stopped: the test runs each tick itself.
    void Create()
    {
        // All three timers are stopped, so only Tick drives the alarm slot and nothing else fires
        // between a test's steps.
        Form = std::make_unique<TAppForm>();
        Form->TimerAlarm->stop();
        Form->TimerCamLoad->stop();
        Form->TimerChecker->stop();
    }

    // Plays the scene server until the component has a picture, then stops the camera.
    std::unique_ptr<TRVMBitmap> ShowOnePicture()
    {
        // Waits at most 10 s for a non-empty snapshot, then aborts the stream and waits for its
        // video work to end. The component then keeps returning the last picture. EXPECT is used
        // instead of ASSERT because gtest's fatal assertions cannot be used in a function that
        // returns a value.
        Camera.Start();
        Form->RVCamera1->URL = QString::fromStdString(Camera.Url());
        Form->RVCamera1->PlayVideoStream();
        const bool shown = QTest::qWaitFor(
            [&] {
                const auto picture = Form->RVCamera1->GetSnapShot();
                return picture && !picture->Empty();
            },
            10000);
        Form->RVCamera1->Abort();
        Form->RVCamera1->WaitForVideo();
        EXPECT_TRUE(shown) << "the camera showed no picture";
        return Form->RVCamera1->GetSnapShot();
    }

    // Runs the tick itself, then what it queued (the failure box opens after the tick).
    void Tick(int times = 1)
    {
        for (int i = 0; i < times; ++i) {
            // Calls the slot directly with the timer as sender, then delivers the queued
            // meta-calls posted to the form. This opens a box that the tick queued instead of
            // showing it in place.
            Form->TimerAlarmTimer(Form->TimerAlarm);
            QCoreApplication::sendPostedEvents(Form.get(), QEvent::MetaCall);
        }
    }

    QString Stored(const char* key) const
    {
        // Reads the program folder's settings.ini anew on each call and returns "absent" for a
        // missing key, so a test sees what was actually written to disk.
        return TSettingsIni(Folders.Program() + "/settings.ini").ReadString("Settings", key, "absent");
    }

    // Names only, sorted by name, so lists compare in a fixed order.
    static QStringList Files(const QString& folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }

    testenv::TFolders Folders;
    skerrow::test::SceneServer Camera;
    QDateTime Clock;
    std::unique_ptr<TAppForm> Form;
};

bool isFailureBox(const ui::DialogRequest& r)
{
    // Only the alarm's save-failure box has caption "Skerrow" with a Critical icon. This tells it
    // apart from the "ERROR" and "WARNING" boxes that ticking the check box opens.
    return r.Kind == ui::DialogKind::Message && r.Caption == "Skerrow" && r.Icon == QMessageBox::Critical;
}

int failureBoxes(const std::vector<ui::DialogRequest>& requests)
{
    return static_cast<int>(std::count_if(requests.begin(), requests.end(), isFailureBox));
}

TEST_F(AlarmActionsTest, EveryTickSavesTheLastPictureUnderItsStampWhateverTheDetectedState)
{
    Create();
    const QString folder = SaveImageDir;
    Form->CheckBox1->setChecked(true);
    // Ticking the box both creates SaveImageDir and stores the switch, before any tick has run.
    ASSERT_TRUE(QFileInfo(folder).isDir()) << "ticking the box creates the folder";
    EXPECT_EQ(Stored("SaveImage"), "ON");

    Tick(2);
    EXPECT_TRUE(Files(folder).isEmpty()) << "no file before the first picture";

    const std::unique_ptr<TRVMBitmap> picture = ShowOnePicture();
    ASSERT_FALSE(picture->Empty());
    ASSERT_FALSE(Form->FDetected);
    // Three ticks on the same stamp give the base name, then " (2)" and " (3)". FDetected is
    // false, so saving does not depend on detection. In name order " (2)" sorts before ".jpg"
    // because a space sorts before a dot.
    Tick(3);
    Clock = Stamp2;
    Tick(2);
    EXPECT_EQ(Files(folder),
        QStringList({ "20240131_235959_007 (2).jpg", "20240131_235959_007 (3).jpg", "20240131_235959_007.jpg",
            "20240201_000000_000 (2).jpg", "20240201_000000_000.jpg" }));

    // The file holds the picture the camera showed, within the error of quality 90.
    const QByteArray jpeg = testenv::TFolders::Read(folder + "/20240131_235959_007.jpg");
    // Decodes the saved JPEG into the picture's own size and BGRA layout. A pitch of 0 means
    // tightly packed rows, so the buffer of ByteCount bytes lines up byte for byte with
    // picture->Data().
    tjhandle decoder = tjInitDecompress();
    int w = 0, h = 0, subsampling = 0, colorspace = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(jpeg.constData());
    ASSERT_EQ(tjDecompressHeader3(decoder, data, jpeg.size(), &w, &h, &subsampling, &colorspace), 0);
    ASSERT_EQ(w, picture->Width());
    ASSERT_EQ(h, picture->Height());
    EXPECT_EQ(colorspace, TJCS_YCbCr);
    std::vector<uint8_t> back(picture->ByteCount());
    ASSERT_EQ(tjDecompress2(decoder, data, jpeg.size(), back.data(), w, 0, h, TJPF_BGRA, 0), 0);
    tjDestroy(decoder);
    // Sums absolute differences over the colour bytes only, skipping index 3 of each BGRA pixel,
    // the alpha byte. It then averages over three quarters of the bytes. For a 100×100 picture
    // that is 30000 samples, so the sum must stay under 90000.
    long sum = 0;
    for (size_t i = 0; i < back.size(); ++i)
        if (i % 4 != 3)
            sum += std::abs(int(back[i]) - int(picture->Data()[i]));
    EXPECT_LT(double(sum) / (double(back.size()) * 3 / 4), 3.0);

    Form->CheckBox1->setChecked(false);
    Tick();
    // With the box unticked the tick saves nothing, so the count stays at the five files from
    // before.
    EXPECT_EQ(Files(folder).size(), 5);
}

TEST_F(AlarmActionsTest, EmptyFolderTextSavesIntoTheCurrentFolderAfterTheErrorBox)
{
    Create();
    ShowOnePicture();
    QTemporaryDir current;
    const QString before = QDir::currentPath();
    // The empty folder text resolves to the working directory, so a temporary folder is made
    // current to catch the file.
    ASSERT_TRUE(QDir::setCurrent(current.path()));
    {
        testenv::TDialogRecorder dialogs;
        Form->EditSave->setText("");
        Form->CheckBox1->setChecked(true);
        ASSERT_EQ(dialogs.Requests.size(), 1u);
        EXPECT_EQ(dialogs.Requests[0].Caption, "ERROR");
        EXPECT_EQ(dialogs.Requests[0].Icon, QMessageBox::Critical);
        // The folder part after the blank line is the empty text itself. The box stays ticked and
        // the setting is still stored, as checked after this block.
        EXPECT_EQ(dialogs.Requests[0].Text, "Unable to create directory\n\n");
        Tick();
        // The tick saves without opening another box.
        EXPECT_EQ(dialogs.Requests.size(), 1u);
    }
    // The old working directory is restored before the temporary one is destroyed at the end of
    // the test.
    QDir::setCurrent(before);
    EXPECT_EQ(Files(current.path()), QStringList({ "20240131_235959_007.jpg" }));
    EXPECT_TRUE(Form->CheckBox1->isChecked());
    EXPECT_EQ(Stored("SaveImage"), "ON");
}

TEST_F(AlarmActionsTest, FailingSavesAreReportedOncePerRun)
{
    Create();
    ShowOnePicture();
    // Nothing can be created below a plain file.
    testenv::TFolders::Write(Folders.Desktop() + "/file", "");
    // The path below "file" cannot be made, because "file" is a plain file.
    const QString blocked = Folders.Desktop() + "/file/sub";
    const QString later = Folders.Desktop() + "/later";
    testenv::TDialogRecorder dialogs;

    Form->EditSave->setText(blocked);
    Form->CheckBox1->setChecked(true);
    ASSERT_EQ(dialogs.Requests.size(), 1u);
    EXPECT_EQ(dialogs.Requests[0].Caption, "WARNING");
    EXPECT_EQ(dialogs.Requests[0].Text, "Not a directory\n\n" + blocked);
    // Three failing ticks open just one failure box, queued after the first tick and delivered by
    // Tick.
    Tick(3);
    ASSERT_EQ(dialogs.Requests.size(), 2u);
    EXPECT_TRUE(isFailureBox(dialogs.Requests[1]));
    EXPECT_TRUE(dialogs.Requests[1].Text.startsWith("Cannot create file \"" + blocked + "/20240131_235959_007.jpg\". "))
        << dialogs.Requests[1].Text.toStdString();

    // Ticking the box again starts a new run.
    Form->CheckBox1->setChecked(false);
    // Each click on the check box opens its own WARNING box, so after the two ticks the count
    // rises by three: two warnings and one failure box.
    Form->CheckBox1->setChecked(true);
    Tick(2);
    EXPECT_EQ(failureBoxes(dialogs.Requests), 2);
    EXPECT_EQ(dialogs.Requests.size(), 5u) << "two WARNING boxes for the two clicks";

    // So does a new folder text; the tick never creates the folder.
    Form->EditSave->setText(later);
    // Changing the folder text starts a new run and so allows one more failure box. The tick tries
    // the save but never creates the missing folder.
    Tick(2);
    EXPECT_EQ(failureBoxes(dialogs.Requests), 3);
    EXPECT_FALSE(QFileInfo::exists(later));

    // And a save that works.
    ASSERT_TRUE(QDir().mkpath(later));
    // A working save resets the run, so the failures that follow once the folder is removed report
    // again.
    Tick();
    EXPECT_EQ(Files(later).size(), 1);
    ASSERT_TRUE(QDir(later).removeRecursively());
    Tick(2);
    EXPECT_EQ(failureBoxes(dialogs.Requests), 4);

    // Characters no path may hold are refused even where this system could create them.
    ASSERT_TRUE(QDir().mkpath(Folders.Desktop() + "/a|b"));
    Form->EditSave->setText(Folders.Desktop() + "/a|b");
    // The folder named "a|b" really exists here, yet the save is refused and reported, and no file
    // lands in it.
    Tick();
    EXPECT_EQ(failureBoxes(dialogs.Requests), 5);
    EXPECT_TRUE(Files(Folders.Desktop() + "/a|b").isEmpty());
}

TEST_F(AlarmActionsTest, TheRealTimerKeepsSoundingAndSavingWhileTheFailureBoxIsOpen)
{
    const QString sound = Folders.Program() + "/alarm.wav";
    ASSERT_TRUE(audiotest::MakeLevelWav(sound, 1.0));
    QTemporaryDir rendered;
    audiotest::DiskOutput output(rendered.filePath("out.raw"));
    Create();
    ShowOnePicture();
    const QString folder = Folders.Desktop() + "/later";
    Form->EditSave->setText(folder);
    Form->EditSound->setText(sound);
    // Sound is ticked before saving, so every detected tick both starts a stream and tries a save.
    Form->CheckBox2->setChecked(true);
    {
        // Ticking "Save Image:" opens its WARNING box, which this recorder catches. The folder it
        // created is then removed so that the real timer's saves fail.
        testenv::TDialogRecorder ignoreWarning;
        Form->CheckBox1->setChecked(true);
    }
    ASSERT_TRUE(QDir(folder).removeRecursively());
    Form->FDetected = true;
    audio::Mixer& mixer = audio::Mixer::Instance();

    int boxes = 0;
    int nested = 0;
    bool inside = false;
    bool soundedInsideBox = false;
    bool savedInsideBox = false;
    // The hook stands in for the failure box. The first box blocks inside it for a while and spins
    // its own event loop with qWaitFor while the real TimerAlarm keeps firing. Any call that comes
    // in while it is blocked counts as nested. Later boxes return at once.
    ui::SetDialogHook([&](const ui::DialogRequest& r) {
        EXPECT_TRUE(isFailureBox(r)) << r.Text.toStdString();
        nested += inside;
        if (inside || ++boxes > 1)
            return ui::DialogAnswer {};
        inside = true;
        // The box's own loop: the window's timer must go on firing in it.
        const size_t before = mixer.StreamCount();
        // Three new streams show that at least three ticks sounded while the box was blocking.
        soundedInsideBox = QTest::qWaitFor([&] { return mixer.StreamCount() >= before + 3; }, 10000);
        // A save that works clears the report state, yet the failures after it open no
        // second box while this one is open.
        QDir().mkpath(folder);
        savedInsideBox = QTest::qWaitFor([&] { return !Files(folder).isEmpty(); }, 10000);
        QDir(folder).removeRecursively();
        // A pause after the folder is removed again lets more failing ticks run inside the box.
        // These failures must be reported by a second box only after the first one closes.
        QTest::qWait(300);
        inside = false;
        return ui::DialogAnswer {};
    });
    Form->TimerAlarm->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes >= 1; }, 10000)) << "no failure box";
    EXPECT_TRUE(soundedInsideBox) << "no sound started while the box was open";
    EXPECT_TRUE(savedInsideBox) << "no save was tried while the box was open";
    // The failures that began inside the box are reported once it has closed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return boxes >= 2; }, 10000));
    Form->TimerAlarm->stop();
    EXPECT_EQ(nested, 0) << "a second box while the first was open";
}

TEST_F(AlarmActionsTest, SoundStartsOnEveryDetectedTickWhileTickedAndStopsWhenUnticked)
{
    const QString sound = Folders.Program() + "/alarm.wav";
    ASSERT_TRUE(audiotest::MakeLevelWav(sound, 2.0));
    QTemporaryDir rendered;
    audiotest::DiskOutput output(rendered.filePath("out.raw"));
    Create();
    audio::Mixer& mixer = audio::Mixer::Instance();
    Form->EditSound->setText(sound);

    Form->FDetected = true;
    Tick();
    // FDetected is set and a sound file is named, but without "Play Sound:" ticked the tick starts
    // no stream.
    EXPECT_EQ(mixer.StreamCount(), 0u) << "\"Play Sound:\" is not ticked";
    Form->CheckBox2->setChecked(true);
    EXPECT_EQ(Stored("PlaySound"), "ON");
    Form->FDetected = false;
    Tick();
    EXPECT_EQ(mixer.StreamCount(), 0u) << "nothing detected";
    Form->FDetected = true;
    Tick(3);
    // Each detected tick adds its own stream, so three ticks give three streams.
    EXPECT_EQ(mixer.StreamCount(), 3u);

    // Unticking silences every copy at once; ticking again plays on the next tick.
    Form->CheckBox2->setChecked(false);
    EXPECT_EQ(Stored("PlaySound"), "OFF");
    // Unticking stops every stream at once, not at the next tick.
    EXPECT_EQ(mixer.StreamCount(), 0u);
    Tick();
    EXPECT_EQ(mixer.StreamCount(), 0u);
    Form->CheckBox2->setChecked(true);
    Tick();
    EXPECT_EQ(mixer.StreamCount(), 1u);
    // Waits at most 20 s until the sound cache has finished decoding before the test ends.
    EXPECT_TRUE(audio::SoundCache::Instance().WaitUntilDecoded(20s));
}

TEST_F(AlarmActionsTest, FourKeystrokesStoreFourValues)
{
    Create();
    Form->EditSave->setText("");
    QStringList stored;
    // This slot is connected after the form's own textChanged handler, and Qt calls slots in
    // connection order. So each read sees the value the form has just stored.
    QObject::connect(Form->EditSave, &QLineEdit::textChanged, [&] { stored << Stored("SaveImageDirectory"); });
    Form->EditSave->setFocus();
    QTest::keyClicks(Form->EditSave, "C:\\x");
    EXPECT_EQ(stored, QStringList({ "C", "C:", "C:\\", "C:\\x" }));
    // SaveImageDir keeps its start value, the Desktop "Detections" folder, while the stored text
    // follows each keystroke.
    EXPECT_EQ(SaveImageDir, Folders.Desktop() + "/Detections") << "typing does not move the picker's folder";
}

TEST_F(AlarmActionsTest, FolderPickerStartsAtTheFolderPickedLast)
{
    Create();
    const QString picked = Folders.Desktop() + "/picked";
    std::vector<ui::DialogRequest> asked;
    QString answer = picked;
    ui::SetDialogHook([&](const ui::DialogRequest& r) {
        asked.push_back(r);
        // Returns Ok with the current answer text. Clearing answer later turns the reply into a
        // cancel.
        return ui::DialogAnswer { QMessageBox::Ok, answer };
    });

    Form->Button3->click();
    // Typing over the edit does not change where the picker starts. The second pick still starts
    // at the folder picked last.
    Form->EditSave->setText("/typed/over");
    Form->Button3->click();
    answer.clear();
    Form->Button3->click();

    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].Kind, ui::DialogKind::PickFolder);
    EXPECT_EQ(asked[0].Caption, "Select folder:");
    EXPECT_EQ(asked[0].ButtonTexts, QStringList({ "Select" }));
    EXPECT_EQ(asked[0].StartPath, Folders.Desktop() + "/Detections");
    EXPECT_EQ(asked[1].StartPath, picked);
    EXPECT_EQ(asked[2].StartPath, picked);
    // The second pick gave the same folder again; Cancel changed nothing.
    EXPECT_EQ(Form->EditSave->text(), picked);
    EXPECT_EQ(Stored("SaveImageDirectory"), picked);
    EXPECT_EQ(SaveImageDir, picked);
}

TEST_F(AlarmActionsTest, AudioPickerPutsTheChosenFileIntoTheEdit)
{
    Create();
    const QString before = Form->EditSound->text();
    QString answer;
    ui::SetDialogHook([&](const ui::DialogRequest& r) {
        EXPECT_EQ(r.Kind, ui::DialogKind::OpenFile);
        return ui::DialogAnswer { QMessageBox::Ok, answer };
    });
    Form->Button4->click();
    // An empty file name leaves the edit as it was.
    EXPECT_EQ(Form->EditSound->text(), before) << "Cancel changes nothing";
    answer = "/sounds/siren.ogg";
    Form->Button4->click();
    EXPECT_EQ(Form->EditSound->text(), "/sounds/siren.ogg");
    EXPECT_EQ(Stored("PlaySoundFile"), "/sounds/siren.ogg");
}

// A disk that takes no more bytes (the kernel's file size limit stands in for it) while
// the window starts and while a switch is clicked: each write is reported, and the file
// keeps the settings it had.
TEST_F(AlarmActionsTest, AFullDiskLeavesTheSettingsFileAsItWas)
{
    const QString file = Folders.Program() + "/settings.ini";
    // With the 9000-byte value the old file is over 8192 bytes, so any full rewrite hits the size
    // limit.
    const QByteArray old = "\xEF\xBB\xBF[Settings]\r\nPlaySound=ON\r\nSaveImageDirectory=" + QByteArray(9000, 'd')
        + "\r\nPlaySoundFile=/nowhere/alarm.mp3\r\n\r\n";
    testenv::TFolders::Write(file, old);
    // The limit applies to the whole process, so it covers both the window's start and the click
    // below.
    auto limit = std::make_unique<testenv::TFileSizeLimit>(8192);
    ASSERT_TRUE(limit->Active());
    size_t reported = 0;
    {
        testenv::TDialogRecorder dialogs;
        Create();
        EXPECT_TRUE(Form->CheckBox2->isChecked());
        const size_t atStart = dialogs.Requests.size();
        Form->CheckBox2->click();
        // Counts only the reports caused by the click, apart from those opened while the window
        // started.
        reported = dialogs.Requests.size() - atStart;
        EXPECT_GE(atStart, 1u);
        for (const auto& r : dialogs.Requests)
            EXPECT_TRUE(r.Text.contains("settings.ini")) << r.Text.toStdString();
    }
    // The limit is lifted before comparing the file with what was written at the start.
    limit.reset();
    EXPECT_EQ(reported, 1u);
    EXPECT_EQ(testenv::TFolders::Read(file), old);
}

// On a full disk ticking "Save Image:" still creates its folder; the failed write is
// reported after it, in one box.
TEST_F(AlarmActionsTest, OnAFullDiskSaveImageStillCreatesItsFolder)
{
    const QString shots = Folders.Desktop() + "/shots";
    testenv::TFolders::Write(Folders.Program() + "/settings.ini",
        "\xEF\xBB\xBF[Settings]\r\nSaveImageDirectory=" + shots.toUtf8()
            + "\r\n\r\n[Padding]\r\nText=" + QByteArray(9000, 'p') + "\r\n\r\n");
    auto limit = std::make_unique<testenv::TFileSizeLimit>(8192);
    ASSERT_TRUE(limit->Active());
    testenv::TDialogRecorder dialogs;
    Create();
    const size_t atStart = dialogs.Requests.size();
    Form->CheckBox1->click();
    limit.reset();
    EXPECT_TRUE(QFileInfo(shots).isDir()) << "the folder was not created";
    // Exactly one new box follows the click, and it names settings.ini, even though the folder was
    // created.
    ASSERT_EQ(dialogs.Requests.size(), atStart + 1);
    EXPECT_TRUE(dialogs.Requests.back().Text.contains("settings.ini")) << dialogs.Requests.back().Text.toStdString();
}

} // namespace
