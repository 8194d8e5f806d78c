#pragma once
// The update check's persistent values. In place of a registry key they live in a
// per-user INI file, $XDG_CONFIG_HOME/QB/ServiceModules/<Md5Hex(AppTitle)>.ini, every
// value a string (integers as decimal text). Also the reversible scrambler of the stored
// download link. No lock: the check's thread uses the store while the check runs, the
// user-interface thread only after the check has finished.

#include "update/IniText.h"

#include <QString>

#include <atomic>
#include <cstdint>

// MD5 of one byte per UTF-16 code unit ("?" for every unit of 128 or above), as 32
// upper-case hexadecimal digits.
QString Md5Hex(const QString& Text);

// The start key the check uses for the stored download link.
extern const uint16_t DownloadUrlKey;

// UTF-8 bytes, each XOR the running key's high byte, as upper-case hexadecimal digits.
QString ScrambleToHex(const QString& Text, uint16_t StartKey);
// The reverse; any pair that is not two hexadecimal digits gives an empty text, an odd
// last character is ignored, bytes that are not UTF-8 become replacement characters.
QString UnscrambleFromHex(const QString& Hex, uint16_t StartKey);

class TCheckSettings
{
public:
    // The store of the key named KeyName (Md5Hex of the application title); nothing is
    // opened until Open.
    explicit TCheckSettings(const QString& KeyName);

    // Opens the key, creating its folder, and reads its file once (a file that cannot be
    // read, is not a regular file or is larger than a data file may be reads as empty);
    // false when it cannot be opened or created, or when Stop became true while the file
    // was read. After a failed open every read gives its default and every write does nothing.
    bool Open(const std::atomic<bool>* Stop = nullptr);
    bool IsOpen() const;

    // The values as read at Open and changed since. A missing value, a missing section or
    // (for integers) a text that is not a whole number gives the default.
    QString ReadString(const QString& Section, const QString& Ident, const QString& Default) const;
    int ReadInteger(const QString& Section, const QString& Ident, int Default) const;

    // Outside a change set: reads the file as it is now, sets the value and replaces the
    // file atomically and owner-only. Inside one: only sets the value. Raise
    // std::runtime_error when the write fails.
    void WriteString(const QString& Section, const QString& Ident, const QString& Value);
    void WriteInteger(const QString& Section, const QString& Ident, int Value);

    // The writes between these two replace the file once, at CommitChanges, which raises
    // std::runtime_error when the write fails; the change set ends either way.
    void BeginChanges();
    void CommitChanges();

    // Where the key's file lives; the folder exists once Open succeeded.
    static QString Folder();

private:
    void Save();

    QString FKeyName;
    QString FFileName;
    bool FOpen = false;
    bool FInChangeSet = false;
    bool FChanged = false;
    TIniContent FContent;
};

// Created by the update check at the start of its run and kept until the program ends;
// null before that.
extern TCheckSettings* CheckSettings;

// Write ShowUpdate 0 and 1 through CheckSettings and nothing else; do nothing while
// CheckSettings is null or not open. A failing write raises.
void DisableUpdateNotifications();
void EnableUpdateNotifications();
