// The controller's callbacks and the camera's own buttons.

#include "app/main.h"
#include "cameras/CamList.h"
#include "platform/camera/RVCamera.h"
#include "platform/camera/RVWebCamDialog.h"

#include <QComboBox>
#include <QStatusBar>

// Once destruction has begun, late texts from the controller are dropped before they reach the
// status bar.
void TAppForm::StatusChange(TRVCamera*, const QString& Status)
{
    if (FDestroying)
        return;
    // Kept so that event() can show it again once a menu's status hint is cleared.
    FStatusText = Status;
    StatusBar1->showMessage(Status);
}

void TAppForm::EnableControls(bool Enabled)
{
    if (FDestroying)
        return;
    // Only the camera choice follows the controller's enable requests.
    cmbCameras->setEnabled(Enabled);
}

void TAppForm::RVCamera1SearchComplete(QObject*, int32_t Status)
{
    CamListLoader->SearchComplete(RVCamera1, Status, true);
}

void TAppForm::ButtonPlayClick(QObject*)
{
    RVCamera1->PlayVideoStream();
}

void TAppForm::ButtonStopClick(QObject*)
{
    RVCamera1->Abort();
}

void TAppForm::WebcamSettings1Click(QObject*)
{
    // Shows nothing while a network camera is chosen.
    RVWebCamDialog1->Execute();
}
