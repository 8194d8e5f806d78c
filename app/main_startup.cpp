// Creation of the main window: version values, data folder, settings, restored controls,
// language, audio output and camera list.

#include "app/DataFolder.h"
#include "app/SettingsIni.h"
#include "app/main.h"
#include "app/versioninfo.h"
#include "cameras/SampleCamList.h"
#include "language/translation.h"
#include "platform/os/AppGlobals.h"
#include "platform/os/DataFile.h"
#include "platform/os/DataProtection.h"
#include "platform/os/Paths.h"
#include "platform/ui/Dialogs.h"
#include "update/CheckSettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>

QString SaveImageDir;
QString DefaultAlarmFile;

namespace
{

// Used when the program file carries no readable version block, so that the caption
// and the per-user data folder still name the program.
const QString FallbackCompany = QStringLiteral("Quelbar");
const QString FallbackProduct = QStringLiteral("Skerrow");

} // namespace

QString FormatAppVersion(uint32_t fileVersion)
{
    return QStringLiteral("%1.%2").arg(fileVersion >> 16).arg(fileVersion & 0xFFFFu);
}

void TAppForm::FormCreate(QObject*)
{
    ReadVersionData();
    AppDataPath = ChooseDataFolder(AppCompany, AppProduct);
    OpenSettings();
    // From here on a failing step is reported and the later steps still run.
    RestoreControls();
    RemoveStaleFiles();
    ui::SafeCall([this] { LoadLanguage(StoredLanguageFile()); });
    StartAudio();
    ui::SafeCall([this] { LoadCameraList(); });
}

void TAppForm::ReadVersionData()
{
    const QString programFile = QCoreApplication::applicationFilePath();
    TEXEVersionData versionData;
    try {
        ReadExeVersionData(programFile, versionData);
        AppCompany = versionData.CompanyName;
        AppProduct = versionData.ProductName;
    } catch (const std::exception&) {
        AppCompany = FallbackCompany;
        AppProduct = FallbackProduct;
    }
    AppVersion = FormatAppVersion(GetFileVersion(programFile));
    AppTitle = AppCompany + QStringLiteral(" - ") + AppProduct;
    setWindowTitle(AppTitle);
}

void TAppForm::OpenSettings()
{
    const QString fileName = AppDataPath + QStringLiteral("settings.ini");
    try {
        SettingsIni = std::make_unique<TSettingsIni>(fileName);
    } catch (const ESettingsNotAFile&) {
        // The user put it there: it is neither removed nor written, and the run keeps its
        // settings in memory. Said once, after start-up, so the camera starts meanwhile.
        SettingsIni = TSettingsIni::CreateDetached(fileName);
        QMetaObject::invokeMethod(
            this,
            [this, fileName] {
                ui::MessageBox(this,
                    QStringLiteral("\"%1\" is not a regular file. The program runs on its default settings and "
                                   "stores no change of them.")
                        .arg(fileName),
                    QApplication::applicationName(), QMessageBox::Warning);
            },
            Qt::QueuedConnection);
    } catch (const std::exception&) {
        // An unreadable file is replaced: the defaults are written back in its place.
        QFile::remove(fileName);
        try {
            SettingsIni = std::make_unique<TSettingsIni>(fileName);
        } catch (const std::exception&) {
            SettingsIni = TSettingsIni::CreateEmpty(fileName);
        }
    }
}

void TAppForm::RemoveStaleFiles()
{
    // Writes killed half-way leave their temporaries in the folders the program writes.
    os::RemoveStaleTemporaries(AppDataPath);
    os::RemoveStaleTemporaries(QFileInfo(os::DataProtectionKeyPath()).path());
    os::RemoveStaleTemporaries(TCheckSettings::Folder());
    // The snapshots' folder as restored: the chosen one, or the desktop's by default.
    const QString snapshots = EditSave->text();
    if (!snapshots.isEmpty())
        os::RemoveStaleTemporaries(snapshots);
}

void TAppForm::RestoreControls()
{
    ui::SafeCall([] { SaveImageDir = os::DesktopDir() + QStringLiteral("/Detections"); });
    ui::SafeCall(
        [this] { EditSave->setText(SettingsIni->ReadString(SettingsSection, "SaveImageDirectory", SaveImageDir)); });
    ui::SafeCall([this] {
        DefaultAlarmFile = os::ProgramDir() + QStringLiteral("/alarm.mp3");
        EditSound->setText(SettingsIni->ReadString(SettingsSection, "PlaySoundFile", DefaultAlarmFile));
    });
    ui::SafeCall([this] {
        if (SettingsIni->ReadSwitch(SettingsSection, "SaveImage"))
            CheckBox1->setChecked(true);
    });
    ui::SafeCall([this] {
        if (SettingsIni->ReadSwitch(SettingsSection, "PlaySound"))
            CheckBox2->setChecked(true);
    });
}

void TAppForm::StartAudio()
{
    // Start-up goes on without sound output; the alarm then uses the system's player.
    if (!InitAudio())
        ui::MessageBox(this, QStringLiteral("Could not initialize audio engine."), QApplication::applicationName(),
            QMessageBox::NoIcon, QMessageBox::Ok);
}

void* TAppForm::AudioWindowHandle() const
{
    // The audio library takes the window's handle as a pointer; it is never dereferenced.
    return reinterpret_cast<void*>(effectiveWinId()); // NOLINT(performance-no-int-to-ptr)
}

void TAppForm::LoadCameraList()
{
    LoadCameraListFile(AppDataPath);
}
