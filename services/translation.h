#pragma once
// The interface language service: the language files next to the program, the one
// chosen by the user's interface language, and the lookup of texts by their English
// wording. Also the confirmation dialog whose buttons take translated captions.
// User-interface thread only; the globals are written by LoadLanguage alone.

#include <QFlags>
#include <QString>
#include <QStringList>

// The "Languages" folder next to the program, without a trailing "/".
extern QString LanguagesDir;
// The language files of that folder in the order the file system lists them.
extern QStringList LanguageFileList;
// The loaded language ("German"); empty when none is loaded.
extern QString LanguageName;
// The loaded language file's full path; empty means no language is loaded.
extern QString LanguageFilePath;
// The loaded file's lines in file order.
extern QStringList LanguageStrings;

// Chooses and loads the language: an empty or blank name chooses by the user's
// interface language through "LanguageCodes.csv"; another name is a file of the
// languages folder. A chosen file that cannot be read or is not valid UTF-8 raises
// std::runtime_error after LanguageName and LanguageFilePath are set and
// LanguageStrings is empty.
void LoadLanguage(const QString& FileName);

// The "Languages" folder next to the program, which LoadLanguage sets LanguagesDir to.
QString LanguagesFolder();

// Appends to LanguageFileList every entry of the folder that is not a folder and whose
// name ends in "lang.txt" in any letter case.
void ListLanguageFiles(const QString& Folder);

// The translation of an English text, or the text itself when no language is loaded
// or the file has no entry for it, or an empty one.
QString TranslateText(const QString& Key);

// The same lookup in the given lines; an empty entry gives an empty text.
QString LookupTranslation(const QString& Key, const QStringList& Lines);

// The lines of a language file read as strict UTF-8 (a leading byte-order mark
// skipped); raises std::runtime_error with the text the user sees.
QStringList ReadLanguageFile(const QString& Path);

// A language file's language: its name up to the first ".lang.txt" in exactly that
// letter case; empty when the name does not hold it.
QString LanguageNameOfFile(const QString& FileName);

enum class TDialogType { Warning, Error, Information, Confirmation, Custom };

enum class TDialogButton : unsigned {
    Yes = 1u << 0,
    No = 1u << 1,
    OK = 1u << 2,
    Cancel = 1u << 3,
    Abort = 1u << 4,
    Retry = 1u << 5,
    Ignore = 1u << 6,
    All = 1u << 7,
    NoToAll = 1u << 8,
    YesToAll = 1u << 9,
    Help = 1u << 10,
    Close = 1u << 11,
};
Q_DECLARE_FLAGS(TDialogButtons, TDialogButton)
Q_DECLARE_OPERATORS_FOR_FLAGS(TDialogButtons)

// What ConfirmDialog returns for the button pressed.
namespace ModalResult {
constexpr int None = 0;
constexpr int Ok = 1;
constexpr int Cancel = 2;
constexpr int Abort = 3;
constexpr int Retry = 4;
constexpr int Ignore = 5;
constexpr int Yes = 6;
constexpr int No = 7;
constexpr int Close = 8;
constexpr int Help = 9;
constexpr int All = 12;
constexpr int NoToAll = 13;
constexpr int YesToAll = 14;
} // namespace ModalResult

// A modal message dialog with the given caption. Its buttons are created in the fixed
// order Yes, No, OK, Cancel, Abort, Retry, Ignore, All, No to All, Yes to All, Help,
// Close; the n-th takes the n-th of ButtonCaptions while there is one. Returns the
// result of the button pressed (ModalResult::Yes, 6, for Yes); closing it in any other
// way never gives 6.
int ConfirmDialog(const QString& Msg, TDialogType DlgType, TDialogButtons Buttons, const QString& Caption,
    const QStringList& ButtonCaptions);
