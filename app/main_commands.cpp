// Menu items, buttons and timers of the main window.

#include "app/main.h"
#include "cameras/cameralistform.h"
#include "detector/detectionsettings.h"

void TAppForm::Button2Click(QObject*)
{
    if (FormDetectionSettings)
        FormDetectionSettings->ShowSettings();
}

void TAppForm::DetectionSettings1Click(QObject*)
{
    if (FormDetectionSettings)
        FormDetectionSettings->ShowSettings();
}

void TAppForm::Button1Click(QObject*)
{
    ShowFormCameraList();
}
void TAppForm::ButtonPlayClick(QObject*)
{
}
void TAppForm::ButtonStopClick(QObject*)
{
}
void TAppForm::CameraList1Click(QObject*)
{
    ShowFormCameraList();
}
void TAppForm::WebcamSettings1Click(QObject*)
{
}
void TAppForm::ResettoDefaults1Click(QObject*)
{
}
void TAppForm::Help2Click(QObject*)
{
}
void TAppForm::UpdateNotifications1Click(QObject*)
{
}
void TAppForm::Language1Click(QObject*)
{
}
void TAppForm::SendFeedback1Click(QObject*)
{
}
void TAppForm::About1Click(QObject*)
{
}
void TAppForm::cmbCamerasChange(QObject*)
{
}
void TAppForm::EnableControls(bool)
{
}
void TAppForm::TimerCamLoadTimer(QObject*)
{
}
void TAppForm::TimerCheckerTimer(QObject*)
{
}

void TAppForm::StatusChange(TRVCamera*, const QString&)
{
}

void TAppForm::RVCamera1SearchComplete(QObject*, int32_t)
{
}
