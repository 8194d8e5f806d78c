// The program's entry point.

#include "app/CameraListHost.h"
#include "app/CommandSeam.h"
#include "app/StartWindows.h"
#include "app/main.h"
#include "cameras/CamList.h"
#include "detector/detectionsettings.h"
#include "platform/os/NamedMutex.h"
#include "platform/os/TerminationSignals.h"
#include "resources/Resources.h"

#include <QApplication>

#include <memory>

namespace
{

const QString MutexName = QStringLiteral("QUELBAR_Skerrow");

} // namespace

int main(int argc, char* argv[])
{
    // Module initialisations run before the entry point's own steps: the camera controller.
    CamListInitialization();
    // Created and kept for the whole run; never tested, so a second instance runs too.
    const os::TNamedMutex mutex(MutexName);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Skerrow"));
    // Every window carries the program's own icon.
    QApplication::setWindowIcon(resources::AppIcon());
    // The program ends when the main window closes, whatever other window is open.
    QApplication::setQuitOnLastWindowClosed(false);

    // The order is fixed: the main window first, then the windows that read from it.
    const auto mainWindow = std::make_unique<TAppForm>();
    FormDetectionSettings = new TFormDetectionSettings(AppForm, AppForm);
    FormCameraList = new TFormCameraList(CameraListHostOf(*AppForm), AppForm);
    SetStartWindowsCreated(true);
    QObject::connect(AppForm, &TAppForm::Closed, &app, &QApplication::quit, Qt::QueuedConnection);

    // A kill, a logout or Ctrl+C ends the program as "Exit" does.
    const os::TTerminationSignals termination([] {
        if (AppForm)
            AppForm->Exit1Click(AppForm->Exit1);
    });

    InstallCommandSeam(AppForm);
    AppForm->show();
    return QApplication::exec();
}
