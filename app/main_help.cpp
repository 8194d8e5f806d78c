// Online Help and Reset to Defaults.

#include "app/main.h"
#include "cameras/CamList.h"
#include "language/translation.h"
#include "maker/MakerAddress.h"
#include "platform/os/AppGlobals.h"
#include "platform/rtl/StrUtils.h"
#include "platform/ui/ConfirmDialog.h"
#include "platform/ui/Shell.h"

#include <QCoreApplication>
#include <QFile>

#include <sys/stat.h>

namespace
{

// A special file put in a data file's place (a FIFO, a link to a device) is the user's.
void removeDataFile(const QString& path)
{
    struct stat st {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return;
    QFile::remove(path);
}

} // namespace

QString HelpSlug(const QString& Product)
{
    return rtl::LowerAscii(Product).replace(u' ', u'-');
}

void TAppForm::Help2Click(QObject*)
{
    // The browser's answer is not awaited; a page that cannot be opened is ignored.
    ui::OpenWebPage(MakerHelpPage(HelpSlug(AppProduct)));
}

void TAppForm::ResettoDefaults1Click(QObject*)
{
    const int answer = ConfirmDialog(TranslateText(QStringLiteral("Restart Application?")), TDialogType::Confirmation,
        TDialogButton::Yes | TDialogButton::No, TranslateText(QStringLiteral("Confirmation")),
        { TranslateText(QStringLiteral("Yes")), TranslateText(QStringLiteral("No")) });
    if (answer != ModalResult::Yes)
        return;

    removeDataFile(AppDataPath + QStringLiteral("list.txt"));
    removeDataFile(AppDataPath + QStringLiteral("settings.ini"));
    QCoreApplication::processEvents();
    ui::StartProgram(QCoreApplication::applicationFilePath(), {});

    // The window is then destroyed without its close handler; its destruction stops
    // the camera and waits for the stream before the frames go.
    SetApplicationTerminated(true);
    QCoreApplication::exit(0);
}
