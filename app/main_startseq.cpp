// The start sequence and the camera choice: frames and lock, detection parameters, the
// camera's events and the controller's callbacks, the refilled choice and its start.

#include "app/SettingsIni.h"
#include "app/StartWindows.h"
#include "app/main.h"
#include "cameras/CamList.h"
#include "platform/camera/RVCamera.h"
#include "platform/ui/Dialogs.h"

#include <QComboBox>
#include <QTimer>

namespace
{

const QString LastCameraKey = QStringLiteral("LastCamera");

} // namespace

void TAppForm::TimerCamLoadTimer(QObject*)
{
    // The timer keeps polling until the start windows exist, and is stopped only then, so the
    // steps below run once.
    if (!StartWindowsExist())
        return;
    TimerCamLoad->stop();

    // The frames and the controller's callbacks are in place before the list is loaded and a
    // camera is chosen.
    CreateFrames(this);
    BindCameraToController();
    CamListLoader->Load(cmbCameras, false, false);
    ReadDetectionParams();

    // With an empty list no camera is chosen and nothing starts.
    if (cmbCameras->count() == 0)
        return;
    cmbCameras->setCurrentIndex(0);
    // The stored name is used only when it matches an entry's text exactly; a stored camera no
    // longer in the list leaves the first entry chosen.
    const QString last = SettingsIni->ReadString(SettingsSection, LastCameraKey, QString());
    if (!last.isEmpty()) {
        for (int i = 0; i < cmbCameras->count(); ++i) {
            if (cmbCameras->itemText(i) == last) {
                cmbCameras->setCurrentIndex(i);
                break;
            }
        }
    }
    // The start sequence runs the choice itself, with a null Sender, so the chosen camera is
    // stored and selected.
    cmbCamerasChange(nullptr);
}

void TAppForm::BindCameraToController()
{
    // The camera raises these on this thread; a failure goes to the error box there.
    RVCamera1->OnEndVideoStream
        = ui::Guarded([](QObject* Sender, int Status) { CamListLoader->DoOnEndVideoStream(Sender, Status); });
    RVCamera1->OnVideoStart = ui::Guarded([](QObject* Sender) { CamListLoader->DoOnVideoStart(Sender); });
    RVCamera1->OnStartVideoStream = ui::Guarded([](QObject* Sender) { CamListLoader->DoOnStartVideoStream(Sender); });
    CamListLoader->OnStatusChange = [this](TRVCamera* Camera, const QString& Status) { StatusChange(Camera, Status); };
    CamListLoader->OnEnableControls = [this](bool Enabled) { EnableControls(Enabled); };
    FControllerBound = true;
}

void TAppForm::UnbindController()
{
    // Runs from the destructor, where the controller may already be gone or was never bound.
    if (!FControllerBound || !CamListLoader)
        return;
    FControllerBound = false;
    CamListLoader->OnStatusChange = nullptr;
    CamListLoader->OnEnableControls = nullptr;
}

void TAppForm::cmbCamerasChange(QObject*)
{
    SettingsIni->WriteString(SettingsSection, LastCameraKey, cmbCameras->currentText());
    // Selection waits for the settings file update and uses the index that is current when it
    // runs.
    SettingsIni->UpdateFileThen([this] { CamListLoader->Select(cmbCameras->currentIndex(), RVCamera1); });
}
