/*
 * Loads the interface language, answers translation lookups, and shows the confirmation dialog.
 * LoadLanguage resets every language global and lists the files of the Languages folder next to
 * the program. It takes the requested file, or one chosen from LanguageCodes.csv by the user's UI
 * language identifier, and reads its lines. TranslateText and LookupTranslation then search those
 * lines with FindTranslationEntry. ConfirmDialog builds a QMessageBox from the requested button
 * flags in a fixed order and applies caption overrides and a default button. It then either runs
 * the box or hands the same description to the installed dialog hook.
 */
#include "services/translation.h"

#include "services/LanguageFile.h"

#include "platform/os/DataFile.h"
#include "platform/os/Locale.h"
#include "platform/os/Paths.h"
#include "platform/rtl/TextLines.h"
#include "platform/ui/Dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include <optional>
#include <stdexcept>
#include <vector>

QString LanguagesDir;
QStringList LanguageFileList;
QString LanguageName;
QString LanguageFilePath;
QStringList LanguageStrings;

namespace {

const QString LanguageSuffix = QStringLiteral(".lang.txt");

QString lowerAsciiLetters(QString s)
{
    // Only A to Z are folded, so the comparison does not depend on the locale's case rules.
    for (QChar& c : s)
        if (c >= 'A' && c <= 'Z')
            c = QChar(c.unicode() + ('a' - 'A'));
    return s;
}

// Any failure to read the table gives an empty table.
QStringList readCodeTable(const QString& path)
{
    try {
        return DecodeCodeTable(os::ReadDataFile(path));
    } catch (const os::EFileError&) {
        return {};
    }
}

// The file named for the user's identifier by the table's first matching line, as the
// folder listing spells it; empty when there is none.
QString chooseByUserLanguage()
{
    const QString table = LanguagesDir + "/LanguageCodes.csv";
    if (!QFileInfo(table).isFile())
        return {};
    // The table's first column is matched against this identifier written as a decimal number.
    const QString userId = QString::number(os::GetUserDefaultUILanguage());
    const QString wanted = lowerAsciiLetters(CodeTableFileName(readCodeTable(table), userId));
    if (wanted.isEmpty())
        return {};
    // The match ignores ASCII letter case, but the listed spelling is returned, so the path built
    // later names the file as it is in the folder.
    for (const QString& listed : LanguageFileList)
        if (lowerAsciiLetters(listed) == wanted)
            return listed;
    return {};
}

} // namespace

QStringList ReadLanguageFile(const QString& path)
{
    if (auto lines = DecodeLanguageFile(os::ReadDataFile(path)))
        return *lines;
    throw std::runtime_error(QString("The file \"%1\" is not valid UTF-8 text.").arg(path).toStdString());
}

QString LanguageNameOfFile(const QString& FileName)
{
    // The first case-sensitive ".lang.txt" ends the name: "German.lang.txt" gives "German", while
    // "german.LANG.TXT", which the folder listing accepts, gives an empty name.
    const qsizetype at = FileName.indexOf(LanguageSuffix, 0, Qt::CaseSensitive);
    return at < 0 ? QString() : FileName.left(at);
}

QString LanguagesFolder()
{
    return os::ProgramDir() + "/Languages";
}

void ListLanguageFiles(const QString& Folder)
{
    QDirIterator it(Folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // The test is case-insensitive and needs no dot before "lang.txt", so a name such as
        // "xlang.txt" is listed too.
        if (!info.isDir() && info.fileName().endsWith(QStringLiteral("lang.txt"), Qt::CaseInsensitive))
            LanguageFileList << info.fileName();
    }
}

void LoadLanguage(const QString& FileName)
{
    // Every global is cleared first, so any early return below leaves no language loaded.
    LanguageName.clear();
    LanguageFilePath.clear();
    LanguageStrings.clear();
    LanguagesDir = LanguagesFolder();
    LanguageFileList.clear();
    if (!QFileInfo(LanguagesDir).isDir())
        return;
    ListLanguageFiles(LanguagesDir);

    QString name = FileName;
    // A name of only blanks and control characters counts as empty and selects by the user's
    // language.
    if (rtl::TrimControls({ QStringView(name).utf16(), size_t(name.size()) }).empty()) {
        name = chooseByUserLanguage();
        if (name.isEmpty())
            return;
    }
    const QString path = LanguagesDir + "/" + name;
    if (!QFileInfo(path).isFile())
        return;
    LanguageName = LanguageNameOfFile(name);
    LanguageFilePath = path;
    // Reading comes last. When it throws, LanguageFilePath is already set while LanguageStrings is
    // empty, so TranslateText then returns every key unchanged.
    LanguageStrings = ReadLanguageFile(path);
}

QString TranslateText(const QString& Key)
{
    if (LanguageFilePath.isEmpty())
        return Key;
    const std::optional<QString> text = FindTranslationEntry(Key, LanguageStrings);
    // An entry that is found but empty also falls back to the key, whereas LookupTranslation below
    // keeps the empty text.
    return text && !text->isEmpty() ? *text : Key;
}

QString LookupTranslation(const QString& Key, const QStringList& Lines)
{
    return FindTranslationEntry(Key, Lines).value_or(Key);
}

namespace {

struct ButtonKind {
    TDialogButton button;
    QMessageBox::StandardButton standard; // NoButton: a button of our own
    int result;
};

// The fixed order in which a message dialog creates its buttons.
const ButtonKind buttonOrder[] = {
    {TDialogButton::Yes, QMessageBox::Yes, ModalResult::Yes},
    {TDialogButton::No, QMessageBox::No, ModalResult::No},
    {TDialogButton::OK, QMessageBox::Ok, ModalResult::Ok},
    {TDialogButton::Cancel, QMessageBox::Cancel, ModalResult::Cancel},
    {TDialogButton::Abort, QMessageBox::Abort, ModalResult::Abort},
    {TDialogButton::Retry, QMessageBox::Retry, ModalResult::Retry},
    {TDialogButton::Ignore, QMessageBox::Ignore, ModalResult::Ignore},
    {TDialogButton::All, QMessageBox::NoButton, ModalResult::All},
    {TDialogButton::NoToAll, QMessageBox::NoToAll, ModalResult::NoToAll},
    {TDialogButton::YesToAll, QMessageBox::YesToAll, ModalResult::YesToAll},
    {TDialogButton::Help, QMessageBox::Help, ModalResult::Help},
    {TDialogButton::Close, QMessageBox::Close, ModalResult::Close},
};

QMessageBox::Icon iconOf(TDialogType type)
{
    switch (type) {
    case TDialogType::Warning:
        return QMessageBox::Warning;
    case TDialogType::Error:
        return QMessageBox::Critical;
    case TDialogType::Information:
        return QMessageBox::Information;
    case TDialogType::Confirmation:
        return QMessageBox::Question;
    case TDialogType::Custom:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

int ConfirmDialog(const QString& Msg, TDialogType DlgType, TDialogButtons Buttons, const QString& Caption,
    const QStringList& ButtonCaptions)
{
    QMessageBox box(iconOf(DlgType), Caption, Msg, QMessageBox::NoButton, QApplication::activeWindow());
    struct Created {
        QAbstractButton* widget;
        const ButtonKind* kind;
    };
    std::vector<Created> created;
    // buttonOrder fixes the creation order that ButtonCaptions follow: with Yes and No requested,
    // the captions "Ja" and "Nein" go to Yes and then No, whatever order the flags were given in.
    for (const ButtonKind& k : buttonOrder) {
        if (!Buttons.testFlag(k.button))
            continue;
        QAbstractButton* b = k.standard != QMessageBox::NoButton
            ? static_cast<QAbstractButton*>(box.addButton(k.standard))
            : box.addButton(QMessageBox::tr("&All"), QMessageBox::YesRole);
        created.push_back({b, &k});
    }
    for (size_t i = 0; i < created.size() && i < size_t(ButtonCaptions.size()); ++i)
        created[i].widget->setText(ButtonCaptions[qsizetype(i)]);
    // The default precedence is OK, then Yes, then Retry; the first of these that was created
    // becomes the default.
    const TDialogButton defaults[] = {TDialogButton::OK, TDialogButton::Yes, TDialogButton::Retry};
    const Created* defaultButton = nullptr;
    for (TDialogButton wanted : defaults) {
        for (const Created& c : created)
            if (c.kind->button == wanted && !defaultButton)
                defaultButton = &c;
    }
    if (defaultButton)
        box.setDefaultButton(static_cast<QPushButton*>(defaultButton->widget));

    // With a hook installed the box is never shown; the hook receives the icon, texts, standard
    // buttons and default that the box would have had.
    if (ui::HasDialogHook()) {
        ui::DialogRequest request{ui::DialogKind::Message, Caption, Msg, {}, box.icon()};
        for (const Created& c : created) {
            request.Buttons << c.kind->standard;
            request.ButtonTexts << c.widget->text();
        }
        request.DefaultButton = defaultButton ? defaultButton->kind->standard : QMessageBox::NoButton;
        const int answer = ui::AskHook(request).Button;
        for (const Created& c : created)
            if (c.kind->standard != QMessageBox::NoButton && c.kind->standard == answer)
                return c.kind->result;
        return ModalResult::Cancel;
    }

    box.exec();
    const QAbstractButton* clicked = box.clickedButton();
    for (const Created& c : created)
        if (c.widget == clicked)
            return c.kind->result;
    // When the clicked button is none of those created, Cancel is returned, so closing the box
    // without a button never gives Yes.
    return ModalResult::Cancel;
}
