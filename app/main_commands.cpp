// Menu items, buttons and timers of the main window.

#include "app/main.h"
#include "cameras/cameralistform.h"
#include "detector/detectionsettings.h"

void TAppForm::Button2Click(QObject*)
{
    // A null settings form makes the click do nothing; the Detection Settings menu item does the
    // same.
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
    // Opens the same window as the Camera List menu item.
    ShowFormCameraList();
}
void TAppForm::CameraList1Click(QObject*)
{
    ShowFormCameraList();
}
