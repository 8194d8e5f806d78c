// The snapshot and sound controls of the group "Detection": every change is stored in
// "settings.ini" at once.

#include "app/SettingsIni.h"
#include "app/main.h"
#include "platform/ui/Dialogs.h"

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

} // namespace

void TAppForm::CheckBox1Click(QObject*)
{
    SettingsIni->WriteSwitch(SettingsSection, "SaveImage", CheckBox1->isChecked());
    SettingsIni->UpdateFile();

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
    storeAndFlush(QStringLiteral("SaveImageDirectory"), EditSave->text());
}

void TAppForm::EditSoundChange(QObject*)
{
    storeAndFlush(QStringLiteral("PlaySoundFile"), EditSound->text());
}

void TAppForm::Button3Click(QObject*)
{
}

void TAppForm::Button4Click(QObject*)
{
}

void TAppForm::TimerAlarmTimer(QObject*)
{
}
