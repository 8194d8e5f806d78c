#include "app/SettingsIni.h"

#include "platform/os/DataFile.h"

#include <QStringDecoder>

#include <cerrno>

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
        if (e.Code() == ENOENT)
            return;
        throw ESettingsError(e.what());
    }

    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw ESettingsError(describe(fileName, QStringLiteral("not a valid UTF-8 text")));
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    Parse(text);
}

std::unique_ptr<TSettingsIni> TSettingsIni::CreateEmpty(const QString& fileName)
{
    std::unique_ptr<TSettingsIni> ini(new TSettingsIni());
    ini->FFileName = fileName;
    return ini;
}

void TSettingsIni::Parse(const QString& text)
{
    TSection* current = nullptr;
    for (QStringView raw : QStringView(text).split(u'\n')) {
        const QStringView line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            const QString name = line.mid(1, line.size() - 2).trimmed().toString();
            current = FindSection(name);
            if (!current) {
                FSections.push_back({ name, {} });
                current = &FSections.back();
            }
            continue;
        }
        if (!current)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed().toString();
        const QString value = line.mid(eq + 1).trimmed().toString();
        // The first occurrence of a key wins, as on lookup.
        bool known = false;
        for (const TEntry& e : current->Entries)
            known = known || e.Key.compare(key, Qt::CaseInsensitive) == 0;
        if (!known)
            current->Entries.push_back({ key, value });
    }
}

TSettingsIni::TSection* TSettingsIni::FindSection(const QString& name)
{
    for (TSection& s : FSections)
        if (s.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

const TSettingsIni::TSection* TSettingsIni::FindSection(const QString& name) const
{
    return const_cast<TSettingsIni*>(this)->FindSection(name);
}

QString TSettingsIni::ReadString(const QString& section, const QString& key, const QString& fallback) const
{
    if (const TSection* s = FindSection(section))
        for (const TEntry& e : s->Entries)
            if (e.Key.compare(key, Qt::CaseInsensitive) == 0)
                return e.Value;
    return fallback;
}

void TSettingsIni::WriteString(const QString& section, const QString& key, const QString& value)
{
    TSection* s = FindSection(section);
    if (!s) {
        FSections.push_back({ section, {} });
        s = &FSections.back();
    }
    for (TEntry& e : s->Entries) {
        if (e.Key.compare(key, Qt::CaseInsensitive) == 0) {
            e.Value = value;
            return;
        }
    }
    s->Entries.push_back({ key, value });
}

bool TSettingsIni::ReadSwitch(const QString& section, const QString& key) const
{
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
        text += QStringLiteral("[") + s.Name + QStringLiteral("]\r\n");
        for (const TEntry& e : s.Entries)
            text += e.Key + QStringLiteral("=") + e.Value + QStringLiteral("\r\n");
        text += QStringLiteral("\r\n");
    }
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

void TSettingsIni::UpdateFile() const
{
    try {
        os::ReplaceFile(FFileName, Serialize(), os::TFileAccess::Shared);
    } catch (const os::EFileError& e) {
        throw ESettingsError(e.what());
    }
}
