#include "services/translation.h"

#include "platform/os/Locale.h"
#include "platform/os/Paths.h"
#include "platform/rtl/StrUtils.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <optional>
#include <stdexcept>

QString LanguagesDir;
QStringList LanguageFileList;
QString LanguageName;
QString LanguageFilePath;
QStringList LanguageStrings;

namespace {

const QString LanguageSuffix = QStringLiteral(".lang.txt");

// The table's lines: a byte-order mark selects UTF-8 or UTF-16, else the system's
// 8-bit encoding. Any failure gives an empty table.
QStringList readCodeTable(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return {};
    std::optional<QStringConverter::Encoding> marked;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        marked = QStringConverter::Utf8;
    else if (bytes.startsWith("\xFF\xFE"))
        marked = QStringConverter::Utf16LE;
    else if (bytes.startsWith("\xFE\xFF"))
        marked = QStringConverter::Utf16BE;
    QStringDecoder decoder(marked.value_or(QStringConverter::System), QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (marked && decoder.hasError())
        return {};
    return rtl::SplitLines(text);
}

// The file named for the user's identifier by the table's first matching line, as the
// folder listing spells it; empty when there is none.
QString chooseByUserLanguage()
{
    const QString table = LanguagesDir + "/LanguageCodes.csv";
    if (!QFileInfo(table).isFile())
        return {};
    const QString userId = QString::number(os::GetUserDefaultUILanguage());
    QString wanted;
    for (const QString& line : readCodeTable(table)) {
        const qsizetype comma = line.indexOf(',');
        if (comma < 0)
            continue;
        if (rtl::TrimControls(line.left(comma)) == userId) {
            wanted = rtl::LowerAscii(rtl::TrimControls(line.mid(comma + 1)));
            break;
        }
    }
    if (wanted.isEmpty())
        return {};
    for (const QString& listed : LanguageFileList)
        if (rtl::LowerAscii(listed) == wanted)
            return listed;
    return {};
}

// The text after the first "}" of the first line that starts with "{key}".
std::optional<QString> findEntry(const QString& key, const QStringList& lines)
{
    const QString prefix = '{' + key + '}';
    for (const QString& line : lines)
        if (line.startsWith(prefix))
            return line.mid(line.indexOf('}') + 1);
    return std::nullopt;
}

} // namespace

QStringList ReadLanguageFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(QString("Cannot open file \"%1\". %2").arg(path, f.errorString()).toStdString());
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw std::runtime_error(QString("Cannot read file \"%1\". %2").arg(path, f.errorString()).toStdString());
    // Stateless: a sequence cut off at the end is an error, not left for more input.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw std::runtime_error(QString("The file \"%1\" is not valid UTF-8 text.").arg(path).toStdString());
    return rtl::SplitLines(text);
}

QString LanguageNameOfFile(const QString& FileName)
{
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
        if (!info.isDir() && info.fileName().endsWith(QStringLiteral("lang.txt"), Qt::CaseInsensitive))
            LanguageFileList << info.fileName();
    }
}

void LoadLanguage(const QString& FileName)
{
    LanguageName.clear();
    LanguageFilePath.clear();
    LanguageStrings.clear();
    LanguagesDir = LanguagesFolder();
    LanguageFileList.clear();
    if (!QFileInfo(LanguagesDir).isDir())
        return;
    ListLanguageFiles(LanguagesDir);

    QString name = FileName;
    if (rtl::TrimControls(name).isEmpty()) {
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
    const std::optional<QString> text = findEntry(Key, LanguageStrings);
    return text && !text->isEmpty() ? *text : Key;
}

QString LookupTranslation(const QString& Key, const QStringList& Lines)
{
    return findEntry(Key, Lines).value_or(Key);
}
