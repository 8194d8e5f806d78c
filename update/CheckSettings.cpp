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

uint16_t NextKey(uint16_t Key, uint8_t Scrambled)
{
    return static_cast<uint16_t>(
        (static_cast<uint32_t>(Key + Scrambled) * ScrambleMultiplier + ScrambleAddend) & 0xFFFF);
}

// The one place this store writes a file, through the program's one file writer: every
// write checked, synced, renamed over the old file only when all of it is on disk.
void ReplaceFileOwnerOnly(const QString& FileName, const QByteArray& Data)
{
    try {
        os::ReplaceFile(FileName, Data, os::TFileAccess::OwnerOnly);
    } catch (const os::EFileError& E) {
        throw std::runtime_error(E.what());
    }
}

// A file that cannot be read counts as empty; the next write replaces it whole.
TIniContent ReadIniFile(const QString& FileName, const std::atomic<bool>* Stop = nullptr)
{
    try {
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
    QByteArray Bytes;
    Bytes.reserve(Text.size());
    for (const QChar C : Text)
        Bytes.append(C.unicode() < 128 ? static_cast<char>(C.unicode()) : '?');
    return QString::fromLatin1(QCryptographicHash::hash(Bytes, QCryptographicHash::Md5).toHex().toUpper());
}

QString ScrambleToHex(const QString& Text, uint16_t StartKey)
{
    const QByteArray Plain = Text.toUtf8();
    QByteArray Out;
    Out.reserve(Plain.size());
    uint16_t Key = StartKey;
    for (const char B : Plain) {
        const auto O = static_cast<uint8_t>(static_cast<uint8_t>(B) ^ (Key >> 8));
        Out.append(static_cast<char>(O));
        Key = NextKey(Key, O);
    }
    return QString::fromLatin1(Out.toHex().toUpper());
}

QString UnscrambleFromHex(const QString& Hex, uint16_t StartKey)
{
    QByteArray Plain;
    Plain.reserve(Hex.size() / 2);
    uint16_t Key = StartKey;
    for (qsizetype I = 0; I + 1 < Hex.size(); I += 2) {
        const int High = rtl::HexDigitValue(Hex[I]);
        const int Low = rtl::HexDigitValue(Hex[I + 1]);
        if (High < 0 || Low < 0)
            return {};
        const auto C = static_cast<uint8_t>(High * 16 + Low);
        Plain.append(static_cast<char>(C ^ (Key >> 8)));
        Key = NextKey(Key, C);
    }
    return QString::fromUtf8(Plain);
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
    const QFileInfo Info(FFileName);
    const QString Path = Info.absolutePath();
    FOpen = QDir().mkpath(Path) && QFileInfo(Path).isDir() && QFileInfo(Path).isWritable()
        && (!Info.exists() || Info.isFile());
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
    const auto Text = IniValue(FContent, Section, Ident);
    int32_t Value = 0;
    if (!Text || !rtl::TryStrToInt(Text->toStdString(), Value))
        return Default;
    return Value;
}

void TCheckSettings::WriteString(const QString& Section, const QString& Ident, const QString& Value)
{
    if (!FOpen)
        return;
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
    const bool Changed = FChanged;
    FInChangeSet = false;
    FChanged = false;
    if (FOpen && Changed)
        Save();
}

void TCheckSettings::Save()
{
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
