#pragma once
// The interface language service: the language files next to the program, the one
// chosen by the user's interface language, and the lookup of texts by their English
// wording. User-interface thread only; the globals are written by LoadLanguage alone.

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
