// The snapshot and sound controls of the group "Detection": every change is stored in
// "settings.ini" at once.

#include "app/SettingsIni.h"
#include "app/main.h"
#include "detector/Snapshot.h"
#include "platform/camera/RVCamera.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>

#include <filesystem>
#include <system_error>

namespace
{

void storeAndFlush(const QString& key, const QString& value)
{
    SettingsIni->WriteString(SettingsSection, key, value);
    SettingsIni->UpdateFile();
}

// Holds a flag set for as long as it lives.
class TFlagWhileAlive
{
public:
    explicit TFlagWhileAlive(bool& flag)
        : FFlag(flag)
    {
        FFlag = true;
    }
    ~TFlagWhileAlive() { FFlag = false; }
    TFlagWhileAlive(const TFlagWhileAlive&) = delete;
    TFlagWhileAlive& operator=(const TFlagWhileAlive&) = delete;

private:
    bool& FFlag;
};

} // namespace

void TAppForm::CheckBox1Click(QObject*)
{
    if (CheckBox1->isChecked())
        FSaveFailureReported = false;
    SettingsIni->WriteSwitch(SettingsSection, "SaveImage", CheckBox1->isChecked());
    SettingsIni->UpdateFileThen([this] { CreateSnapshotFolder(); });
}

void TAppForm::CreateSnapshotFolder()
{
    const QString folder = EditSave->text();
    if (folder.isEmpty()) {
        ui::MessageBox(
            this, QStringLiteral("Unable to create directory\n\n"), QStringLiteral("ERROR"), QMessageBox::Critical);
        return;
    }
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(folder).toStdString()), error);
    if (error)
        ui::MessageBox(this, QString::fromLocal8Bit(error.message()) + QStringLiteral("\n\n") + folder,
            QStringLiteral("WARNING"), QMessageBox::Warning);
}

void TAppForm::CheckBox2Click(QObject*)
{
    const bool on = CheckBox2->isChecked();
    SettingsIni->WriteSwitch(SettingsSection, "PlaySound", on);
    if (!on) {
        // Silences every copy still playing.
        FreeAudio();
        InitAudio();
    }
    SettingsIni->UpdateFile();
}

void TAppForm::EditSaveChange(QObject*)
{
    FSaveFailureReported = false;
    storeAndFlush(QStringLiteral("SaveImageDirectory"), EditSave->text());
}

void TAppForm::EditSoundChange(QObject*)
{
    storeAndFlush(QStringLiteral("PlaySoundFile"), EditSound->text());
}

void TAppForm::Button3Click(QObject*)
{
    // Opens at the folder picked last, whatever the edit holds now.
    const QString picked
        = ui::PickFolder(this, QStringLiteral("Select folder:"), QStringLiteral("Select"), SaveImageDir);
    if (picked.isEmpty())
        return;
    SaveImageDir = picked;
    EditSave->setText(picked);
}

void TAppForm::Button4Click(QObject*)
{
    if (OpenDialog1.Execute(this))
        EditSound->setText(OpenDialog1.FileName);
}

void TAppForm::TimerAlarmTimer(QObject*)
{
    if (CheckBox2->isChecked() && FDetected)
        PlayAlarmSound(EditSound->text());
    if (CheckBox1->isChecked())
        SaveAlarmSnapshot();
}

void TAppForm::SaveAlarmSnapshot()
{
    const std::unique_ptr<TRVMBitmap> picture = RVCamera1->GetSnapShot();
    if (!picture || picture->Empty())
        return;
    QString failure;
    try {
        const QString name = JoinSnapshotPath(EditSave->text(), SnapshotFileName(SnapshotNow()));
        SaveSnapshot(*picture, GetUniqueFileName(name));
        FSaveFailureReported = false;
        return;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // One box at a time; a save that works while it is open does not open a second.
    if (FSaveFailureReported || FSaveFailureBoxOpen)
        return;
    FSaveFailureReported = true;
    FSaveFailureBoxOpen = true;
    // Opened after the tick has returned: a timer never fires again while its own
    // handler runs, and the tick must go on (sound and saves) while the box is open.
    QMetaObject::invokeMethod(
        this,
        [this, failure] {
            const TFlagWhileAlive boxOpen(FSaveFailureBoxOpen);
            ui::MessageBox(this, failure, QApplication::applicationName(), QMessageBox::Critical);
        },
        Qt::QueuedConnection);
}
