#pragma once
// The update check's persistent values. In place of a registry key they live in a
// per-user INI file, $XDG_CONFIG_HOME/QB/ServiceModules/<Md5Hex(AppTitle)>.ini, every
// value a string (integers as decimal text). Also the reversible scrambler of the stored
// download link. No lock: the check's thread uses the store while the check runs, the
// user-interface thread only after the check has finished.

#include <QString>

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

    // Opens the key, creating its folder; false when it cannot be opened or created.
    // After a failed open every read gives its default and every write does nothing.
    bool Open();
    bool IsOpen() const;

    // A missing value, a missing section or (for integers) a text that is not a whole
    // number gives the default.
    QString ReadString(const QString& Section, const QString& Ident, const QString& Default) const;
    int ReadInteger(const QString& Section, const QString& Ident, int Default) const;

    // Replace the file atomically and owner-only; raise std::runtime_error when the
    // write fails.
    void WriteString(const QString& Section, const QString& Ident, const QString& Value);
    void WriteInteger(const QString& Section, const QString& Ident, int Value);

private:
    QString FKeyName;
    QString FFileName;
    bool FOpen = false;
};

// Created by the update check at the start of its run and kept until the program ends;
// null before that.
extern TCheckSettings* CheckSettings;

// Write ShowUpdate 0 and 1 through CheckSettings and nothing else; do nothing while
// CheckSettings is null or not open. A failing write raises.
void DisableUpdateNotifications();
void EnableUpdateNotifications();
