/*
 * Finds the language files in the Languages folder beside the program, picks one by name or by the
 * user's interface language through a code table, and keeps its lines for text lookups.
 * LoadLanguage resets and refills the globals; TranslateText and LookupTranslation read entries
 * through FindTranslationEntry.
 */
#include "language/translation.h"

#include "language/LanguageFile.h"

#include "platform/os/DataFile.h"
#include "platform/os/Locale.h"
#include "platform/os/Paths.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/TextLines.h"

#include <QDirIterator>
#include <QFileInfo>

#include <optional>
#include <stdexcept>

QString LanguagesDir;
QStringList LanguageFileList;
QString LanguageName;
QString LanguageFilePath;
QStringList LanguageStrings;

namespace
{

const QString LanguageSuffix = QStringLiteral(".lang.txt");

// Any failure to read the table gives an empty table.
QStringList readCodeTable(const QString& path)
{
    try {
        // Read with the same size limit as language files; a file error becomes an empty table, so
        // no file is chosen.
        return DecodeCodeTable(os::ReadDataFile(path, LanguageFileLimit));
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
    // The user's interface language as a decimal number, the identifier the code table is searched
    // for.
    const QString userId = QString::number(os::GetUserDefaultUILanguage());
    const QString wanted = rtl::LowerAscii(CodeTableFileName(readCodeTable(table), userId));
    if (wanted.isEmpty())
        return {};
    // Compared in lower-case ASCII, but the listed spelling is returned so the path matches the
    // folder's entry.
    for (const QString& listed : LanguageFileList)
        if (rtl::LowerAscii(listed) == wanted)
            return listed;
    return {};
}

} // namespace

QStringList ReadLanguageFile(const QString& path)
{
    if (auto lines = DecodeLanguageFile(os::ReadDataFile(path, LanguageFileLimit)))
        return *lines;
    throw std::runtime_error(QString("The file \"%1\" is not valid UTF-8 text.").arg(path).toStdString());
}

QString LanguageNameOfFile(const QString& FileName)
{
    // The first occurrence counts: "A.lang.txt.lang.txt" gives "A".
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
        // Matches names ending in "lang.txt" in any case, even without the dot; sub-folders are
        // skipped.
        if (!info.isDir() && info.fileName().endsWith(QStringLiteral("lang.txt"), Qt::CaseInsensitive))
            LanguageFileList << info.fileName();
    }
}

void LoadLanguage(const QString& FileName)
{
    // Everything is cleared first, so each early return leaves no language loaded, and the file
    // list stays empty when the folder is missing.
    LanguageName.clear();
    LanguageFilePath.clear();
    LanguageStrings.clear();
    LanguagesDir = LanguagesFolder();
    LanguageFileList.clear();
    if (!QFileInfo(LanguagesDir).isDir())
        return;
    ListLanguageFiles(LanguagesDir);

    QString name = FileName;
    // A name made only of control characters counts as empty.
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
    LanguageStrings = ReadLanguageFile(path);
}

QString TranslateText(const QString& Key)
{
    if (LanguageFilePath.isEmpty())
        return Key;
    const std::optional<QString> text = FindTranslationEntry(Key, LanguageStrings);
    return text && !text->isEmpty() ? *text : Key;
}

QString LookupTranslation(const QString& Key, const QStringList& Lines)
{
    return FindTranslationEntry(Key, Lines).value_or(Key);
}
