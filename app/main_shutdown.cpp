// Exit, closing and destruction of the main window. Nothing is written here: every
// setting was stored when it changed.

#include "app/main.h"
#include "cameras/CamList.h"
#include "platform/camera/RVCamera.h"
#include "update/check.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QStatusBar>
#include <QStatusTipEvent>

TAppForm::~TAppForm()
{
    FDestroying = true;
    FormDestroy(this);
    UnbindController();
    if (AppForm == this)
        AppForm = nullptr;
}

void TAppForm::Exit1Click(QObject*)
{
    close();
}

void TAppForm::closeEvent(QCloseEvent* e)
{
    FormClose(this);
    e->accept();
    emit Closed();
}

void TAppForm::FormClose(QObject*)
{
    StopCameraAndWait();
}

void TAppForm::FormDestroy(QObject*)
{
    // The update check's transfer is cut short and its thread joined before anything it
    // uses goes away.
    StopUpdateCheck();
    // Also when the program ends without the close handler (a restart).
    StopCameraAndWait();
    // Each field is cleared before its object goes, so nothing can reach a freed object.
    auto frame = std::move(NewFrame);
    frame.reset();
    auto greys = std::move(LastFrame);
    greys.reset();
    auto lock = std::move(CriticalSection);
    lock.reset();
    FreeAudio();
}

void TAppForm::StopCameraAndWait()
{
    if (FCameraStopped)
        return;
    FCameraStopped = true;
    // A stream whose end arrives inside the wait starts nothing more.
    SetApplicationTerminated(true);
    // A running search is only asked to stop; the stream is awaited, while the camera's
    // queued calls keep running.
    RVCamera1->Abort();
    RVCamera1->WaitForVideo();
}

bool TAppForm::event(QEvent* e)
{
    if (e->type() == WMUserEventType) {
        WMMotionDetected(e);
        return true;
    }
    if (e->type() == QEvent::StatusTip) {
        // A menu's hint would erase the camera's status for good: the status text
        // returns as soon as the hint is gone.
        const QString tip = static_cast<QStatusTipEvent*>(e)->tip();
        StatusBar1->showMessage(tip.isEmpty() ? FStatusText : tip);
        return true;
    }
    return QMainWindow::event(e);
}

void TAppForm::PostWMUser()
{
    QCoreApplication::postEvent(this, new QEvent(WMUserEventType));
}

void TAppForm::WMMotionDetected(QEvent*)
{
}
