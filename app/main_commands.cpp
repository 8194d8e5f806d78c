// Menu items, buttons and timers of the main window.

#include "app/main.h"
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
}
void TAppForm::CameraList1Click(QObject*)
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
void TAppForm::TimerCheckerTimer(QObject*)
{
}
