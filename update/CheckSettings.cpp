/*
 * Keeps the update check's values in a per-user INI file and scrambles the download link stored
 * there. TCheckSettings reads the file once at Open into FContent and answers every read from that
 * copy. A write outside a change set rereads the file, sets the value and replaces the file.
 * Between BeginChanges and CommitChanges, writes only change FContent until a single Save.
 * ScrambleToHex and UnscrambleFromHex advance the key through the same NextKey, so text comes back
 * only with the start key it was scrambled with.
 */
#include "update/CheckSettings.h"

#include "platform/os/DataFile.h"
#include "platform/os/Paths.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysUtils.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <stdexcept>

namespace
{

// The scrambler's fixed constants; changing any of them makes stored links unreadable.
constexpr uint16_t ScrambleMultiplier = 0xC1A5;
constexpr uint16_t ScrambleAddend = 0x3B17;

// The key advances with the scrambled byte, not the plain one. The scrambler feeds in the byte it
// writes and the unscrambler the byte it reads, so both produce the same key sequence. The mask
// keeps the key at 16 bits.
uint16_t NextKey(uint16_t Key, uint8_t Scrambled)
{
    return static_cast<uint16_t>(
        (static_cast<uint32_t>(Key + Scrambled) * ScrambleMultiplier + ScrambleAddend) & 0xFFFF);
}

// The one place this store writes a file, through the program's one file writer: every
// write checked, synced, renamed over the old file only when all of it is on disk.
void ReplaceFileOwnerOnly(const QString& FileName, const QByteArray& Data)
{
    // Callers see std::runtime_error instead of the platform's file error.
    try {
        os::ReplaceFile(FileName, Data, os::TFileAccess::OwnerOnly);
    } catch (const os::EFileError& e) {
        throw std::runtime_error(e.what());
    }
}

// A file that cannot be read counts as empty; the next write replaces it whole.
TIniContent ReadIniFile(const QString& FileName, const std::atomic<bool>* Stop = nullptr)
{
    try {
        // When Stop fires, the parser may return only the lines it got through.
        return ParseIniText(os::ReadDataFile(FileName), Stop);
    } catch (const os::EFileError&) {
        return {};
    }
}

} // namespace

const uint16_t DownloadUrlKey = 0x6D2B;

TCheckSettings* CheckSettings = nullptr;

QString Md5Hex(const QString& Text)
{
    QByteArray bytes;
    bytes.reserve(Text.size());
    // One byte per UTF-16 unit: "Ab" hashes the bytes 0x41 0x62, while "é" hashes "?". The result
    // is always 32 upper-case hex digits.
    for (const QChar c : Text)
        bytes.append(c.unicode() < 128 ? static_cast<char>(c.unicode()) : '?');
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper());
}

QString ScrambleToHex(const QString& Text, uint16_t StartKey)
{
    const QByteArray plain = Text.toUtf8();
    QByteArray out;
    out.reserve(plain.size());
    uint16_t key = StartKey;
    for (const char b : plain) {
        // For example, with key 0x1200 and 'A' (0x41), the output byte is 0x41 ^ 0x12 = 0x53, and
        // the key then advances with 0x53.
        const auto o = static_cast<uint8_t>(static_cast<uint8_t>(b) ^ (key >> 8));
        out.append(static_cast<char>(o));
        key = NextKey(key, o);
    }
    return QString::fromLatin1(out.toHex().toUpper());
}

QString UnscrambleFromHex(const QString& Hex, uint16_t StartKey)
{
    QByteArray plain;
    plain.reserve(Hex.size() / 2);
    uint16_t key = StartKey;
    // The i + 1 bound drops an odd trailing digit. A pair that is not hex returns empty rather
    // than the text decoded so far.
    for (qsizetype i = 0; i + 1 < Hex.size(); i += 2) {
        const int high = rtl::HexDigitValue(Hex[i]);
        const int low = rtl::HexDigitValue(Hex[i + 1]);
        if (high < 0 || low < 0)
            return {};
        const auto c = static_cast<uint8_t>(high * 16 + low);
        plain.append(static_cast<char>(c ^ (key >> 8)));
        key = NextKey(key, c);
    }
    return QString::fromUtf8(plain);
}

TCheckSettings::TCheckSettings(const QString& KeyName)
    : FKeyName(KeyName)
    , FFileName(Folder() + "/" + KeyName + ".ini")
{
}

QString TCheckSettings::Folder()
{
    return os::UserDataRoot() + "/QB/ServiceModules";
}

bool TCheckSettings::Open(const std::atomic<bool>* Stop)
{
    const QFileInfo info(FFileName);
    const QString path = info.absolutePath();
    // Open fails when the folder cannot be made or is not a writable directory. It also fails when
    // the file's path exists as something other than a regular file, such as a directory with the
    // same name.
    FOpen = QDir().mkpath(path) && QFileInfo(path).isDir() && QFileInfo(path).isWritable()
        && (!info.exists() || info.isFile());
    if (FOpen)
        FContent = ReadIniFile(FFileName, Stop);
    // Half a file must never be written back.
    if (Stop && Stop->load(std::memory_order_acquire)) {
        FOpen = false;
        FContent.clear();
    }
    return FOpen;
}

bool TCheckSettings::IsOpen() const
{
    return FOpen;
}

QString TCheckSettings::ReadString(const QString& Section, const QString& Ident, const QString& Default) const
{
    if (!FOpen)
        return Default;
    return IniValue(FContent, Section, Ident).value_or(Default);
}

int TCheckSettings::ReadInteger(const QString& Section, const QString& Ident, int Default) const
{
    if (!FOpen)
        return Default;
    const auto text = IniValue(FContent, Section, Ident);
    int32_t value = 0;
    // Text that is not a whole number, such as "12x", gives Default.
    if (!text || !rtl::TryStrToInt(text->toStdString(), value))
        return Default;
    return value;
}

void TCheckSettings::WriteString(const QString& Section, const QString& Ident, const QString& Value)
{
    if (!FOpen)
        return;
    // FChanged tells CommitChanges that a Save is due. Without it, an empty change set would not
    // touch the file.
    if (FInChangeSet) {
        SetIniValue(FContent, Section, Ident, Value);
        FChanged = true;
        return;
    }
    // Keeps what another run of the program wrote since this one read the file.
    FContent = ReadIniFile(FFileName);
    SetIniValue(FContent, Section, Ident, Value);
    Save();
}

void TCheckSettings::WriteInteger(const QString& Section, const QString& Ident, int Value)
{
    WriteString(Section, Ident, QString::number(Value));
}

void TCheckSettings::BeginChanges()
{
    FInChangeSet = true;
    FChanged = false;
}

void TCheckSettings::CommitChanges()
{
    // The flags are cleared before Save, so a Save that throws still ends the change set.
    const bool changed = FChanged;
    FInChangeSet = false;
    FChanged = false;
    if (FOpen && changed)
        Save();
}

void TCheckSettings::Save()
{
    // FContent is written whole. After a change set, that is the content read at Open plus the
    // set's changes, without rereading the file.
    ReplaceFileOwnerOnly(FFileName, FormatIniText(FContent));
}
void DisableUpdateNotifications()
{
    if (CheckSettings)
        CheckSettings->WriteInteger("Settings", "ShowUpdate", 0);
}

void EnableUpdateNotifications()
{
    if (CheckSettings)
        CheckSettings->WriteInteger("Settings", "ShowUpdate", 1);
}
