// The language window's menu item, and the language it chose kept for the next start.

#include "app/SettingsIni.h"
#include "app/main.h"
#include "cameras/CamList.h"
#include "language/translateform.h"
#include "language/translation.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <memory>

namespace
{

const QString LanguageFileKey = QStringLiteral("LanguageFile");
// The language the program speaks without a file; choosing it must stick as well.
const QString BuiltInLanguageFile = QStringLiteral("English.lang.txt");

} // namespace

void TAppForm::Language1Click(QObject*)
{
    TTranslateFormHost host;
    host.SetLanguageFile = [this](const QString& FileName) { SetLanguageFile(FileName); };
    host.Terminate = [] {
        // As Reset to Defaults ends: the window goes without its close handler, and its
        // destruction stops the camera.
        SetApplicationTerminated(true);
        QCoreApplication::exit(0);
    };
    host.ProgramFile = QCoreApplication::applicationFilePath();
    const auto form = std::make_unique<TTranslateForm>(std::move(host), this);
    TranslateForm = form.get();
    form->exec();
}

void TAppForm::SetLanguageFile(const QString& FileName)
{
    SettingsIni->WriteString(SettingsSection, LanguageFileKey, FileName);
    SettingsIni->UpdateFile();
}

QString TAppForm::StoredLanguageFile() const
{
    QString name = SettingsIni->ReadString(SettingsSection, LanguageFileKey, QString());
    // A plain name of a language file in the languages folder; the setting never names
    // a file anywhere else.
    if (name.contains(u'/') || !name.endsWith(QStringLiteral("lang.txt"), Qt::CaseInsensitive))
        return {};
    if (name == BuiltInLanguageFile || QFileInfo(LanguagesFolder() + u'/' + name).isFile())
        return name;
    return {};
}
