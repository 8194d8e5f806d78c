/*
 * Holds settings.ini in memory as sections of key/value entries kept in insertion order, each with
 * a hash from the case-folded name to its vector index. The constructor reads the file and hands
 * its text to Parse; ReadString and WriteString go through FindSection, SectionFor and EntryFor.
 * Serialize writes everything back in insertion order, and UpdateFile replaces the file with that
 * text. Nothing reaches disk until UpdateFile or UpdateFileThen is called, and detached settings
 * never write.
 */
#include "app/SettingsIni.h"

#include "platform/os/DataFile.h"
#include "platform/rtl/TextLines.h"

#include <QFile>

#include <cerrno>
#include <exception>
#include <sys/stat.h>

// Null until the program assigns it.
std::unique_ptr<TSettingsIni> SettingsIni;

namespace
{

std::string describe(const QString& fileName, const QString& problem)
{
    return (fileName + ": " + problem).toStdString();
}

} // namespace

TSettingsIni::TSettingsIni(const QString& fileName)
    : FFileName(fileName)
{
    QByteArray bytes;
    try {
        bytes = os::ReadDataFile(fileName);
    } catch (const os::EFileError& e) {
        // A missing file is not an error: the object stays empty but keeps FFileName, so a later
        // UpdateFile creates the file.
        if (e.Code() == ENOENT)
            return;
        // Told by what stands there, since a FIFO without read permission fails to open.
        struct stat st {
        };
        // stat follows links, so a link to a folder or FIFO also counts as not a regular file;
        // when stat itself fails, the read error is reported instead.
        if (::stat(QFile::encodeName(fileName).constData(), &st) == 0 && !S_ISREG(st.st_mode))
            throw ESettingsNotAFile(describe(fileName, QStringLiteral("not a regular file")));
        throw ESettingsError(e.what());
    }

    // A stray byte costs one character, not the whole file.
    QString text = QString::fromUtf8(bytes);
    // Serialize always writes a byte-order mark; left in, it would stop the first line from
    // starting with '[' and that section would be lost.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    Parse(text);
}

std::unique_ptr<TSettingsIni> TSettingsIni::CreateEmpty(const QString& fileName)
{
    // Goes through the private default constructor, so no file is read.
    std::unique_ptr<TSettingsIni> ini(new TSettingsIni());
    ini->FFileName = fileName;
    return ini;
}

std::unique_ptr<TSettingsIni> TSettingsIni::CreateDetached(const QString& fileName)
{
    std::unique_ptr<TSettingsIni> ini = CreateEmpty(fileName);
    ini->FDetached = true;
    return ini;
}

void TSettingsIni::Parse(const QString& text)
{
    TSection* current = nullptr;
    // SplitLines yields each line without its line end, whether that end is CR LF, LF or CR.
    for (const std::u16string_view raw : rtl::SplitLines({ QStringView(text).utf16(), size_t(text.size()) })) {
        const QStringView line = QStringView(raw.data(), qsizetype(raw.size())).trimmed();
        // Blank lines, and lines that begin with ';' after trimming, are skipped as comments.
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        // The name is trimmed, so "[ Settings ]" opens "Settings"; a repeated header reopens the
        // existing section, and its keys merge into it.
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            current = &SectionFor(line.mid(1, line.size() - 2).trimmed().toString());
            continue;
        }
        // Key lines before the first section header are dropped.
        if (!current)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        // eq < 0 means a line with no '=', and eq == 0 an empty key such as "=x"; both are
        // skipped. Only the first '=' splits, so "a=b=c" stores "b=c" under "a".
        if (eq <= 0)
            continue;
        // The first occurrence of a key wins, as on lookup.
        bool added = false;
        TEntry& entry = EntryFor(*current, line.left(eq).trimmed().toString(), added);
        // A later duplicate such as "a=2" after "A=1" leaves the value at 1.
        if (added)
            entry.Value = line.mid(eq + 1).trimmed().toString();
    }
}

TSettingsIni::TSection& TSettingsIni::SectionFor(const QString& name)
{
    const QString folded = name.toCaseFolded();
    const auto found = FSectionIndex.constFind(folded);
    if (found != FSectionIndex.constEnd())
        return FSections[*found];
    // The new index is the vector's size before push_back, which is the section's position once it
    // is added.
    FSectionIndex.insert(folded, FSections.size());
    // The section keeps the spelling it was first seen with, and Serialize writes that spelling.
    FSections.push_back({ name, {}, {} });
    return FSections.back();
}

const TSettingsIni::TSection* TSettingsIni::FindSection(const QString& name) const
{
    const auto found = FSectionIndex.constFind(name.toCaseFolded());
    return found == FSectionIndex.constEnd() ? nullptr : &FSections[*found];
}

TSettingsIni::TEntry& TSettingsIni::EntryFor(TSection& section, const QString& key, bool& added)
{
    const QString folded = key.toCaseFolded();
    const auto found = section.Index.constFind(folded);
    // Parse uses added to keep the first value of a key; WriteString ignores it.
    added = found == section.Index.constEnd();
    if (!added)
        return section.Entries[*found];
    section.Index.insert(folded, section.Entries.size());
    section.Entries.push_back({ key, {} });
    return section.Entries.back();
}

QString TSettingsIni::ReadString(const QString& section, const QString& key, const QString& fallback) const
{
    const TSection* s = FindSection(section);
    if (!s)
        return fallback;
    const auto found = s->Index.constFind(key.toCaseFolded());
    return found == s->Index.constEnd() ? fallback : s->Entries[*found].Value;
}

void TSettingsIni::WriteString(const QString& section, const QString& key, const QString& value)
{
    bool added = false;
    // Unlike Parse, this overwrites the value of an existing entry; the key keeps its first
    // spelling.
    EntryFor(SectionFor(section), key, added).Value = value;
}

bool TSettingsIni::ReadSwitch(const QString& section, const QString& key) const
{
    // A missing key reads as the empty fallback and so as off; "on" and "On" are off too.
    return ReadString(section, key, QString()) == QLatin1String("ON");
}

void TSettingsIni::WriteSwitch(const QString& section, const QString& key, bool on)
{
    WriteString(section, key, on ? QStringLiteral("ON") : QStringLiteral("OFF"));
}

QByteArray TSettingsIni::Serialize() const
{
    QString text;
    for (const TSection& s : FSections) {
        // Every section is written, even one with no entries, as "[Name]" followed by a blank
        // line.
        text += QStringLiteral("[") + s.Name + QStringLiteral("]\r\n");
        for (const TEntry& e : s.Entries)
            text += e.Key + QStringLiteral("=") + e.Value + QStringLiteral("\r\n");
        text += QStringLiteral("\r\n");
    }
    // These three bytes are the UTF-8 byte-order mark, which the constructor strips again on
    // reading.
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

void TSettingsIni::UpdateFile() const
{
    // Detached settings skip the write without raising.
    if (FDetached)
        return;
    try {
        os::ReplaceFile(FFileName, Serialize(), os::TFileAccess::Shared);
    } catch (const os::EFileError& e) {
        // File errors become ESettingsError, keeping their message.
        throw ESettingsError(e.what());
    }
}

void TSettingsIni::UpdateFileThen(const std::function<void()>& work) const
{
    std::exception_ptr failed;
    try {
        UpdateFile();
    } catch (const ESettingsError&) {
        // The error is held so that work still runs; if work throws, its exception propagates and
        // this one is dropped.
        failed = std::current_exception();
    }
    work();
    // Rethrown only after work has finished.
    if (failed)
        std::rethrow_exception(failed);
}
