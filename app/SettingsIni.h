#pragma once
// The settings file "settings.ini": an INI file held in memory and written as a whole.
// UTF-8 with a byte-order mark, CR LF line ends (read: CR LF, LF or CR), sections and keys in the order they
// were first seen or written, an empty line after each section. Names match without
// regard to case.

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

// A settings file that cannot be read or written; what() is the text shown to the user.
class ESettingsError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Something other than a regular file stands at the name (a FIFO, a device, a folder, a
// link to one of them): it is the user's, and the settings are never written to it.
class ESettingsNotAFile : public ESettingsError
{
public:
    using ESettingsError::ESettingsError;
};

class TSettingsIni
{
public:
    // Reads the file as UTF-8, a bad byte as a replacement character; a missing file
    // gives empty settings. Raises ESettingsNotAFile when what stands at the name is not
    // a regular file, ESettingsError when a regular file cannot be read.
    explicit TSettingsIni(const QString& fileName);
    // Empty settings bound to the file name, without reading anything.
    static std::unique_ptr<TSettingsIni> CreateEmpty(const QString& fileName);
    // Empty settings that are never written: UpdateFile leaves the file alone.
    static std::unique_ptr<TSettingsIni> CreateDetached(const QString& fileName);

    const QString& FileName() const { return FFileName; }

    QString ReadString(const QString& section, const QString& key, const QString& fallback) const;
    // Sets the value in memory; UpdateFile writes it to disk.
    void WriteString(const QString& section, const QString& key, const QString& value);
    // Replaces the file on disk atomically with the whole content (detached settings:
    // does nothing). Raises ESettingsError.
    void UpdateFile() const;
    // UpdateFile, then work whatever the write did: a full disk never stops what the
    // setting was changed for. A failed write raises once work has run (a failure of
    // work raises in its place).
    void UpdateFileThen(const std::function<void()>& work) const;

    // A switch is on only when its stored value is exactly "ON".
    bool ReadSwitch(const QString& section, const QString& key) const;
    void WriteSwitch(const QString& section, const QString& key, bool on);

    // The file's content as UpdateFile writes it.
    QByteArray Serialize() const;

private:
    struct TEntry {
        QString Key;
        QString Value;
    };
    // Names are looked up by their case-folded form, so a file of many keys loads in
    // linear time.
    struct TSection {
        QString Name;
        std::vector<TEntry> Entries;
        QHash<QString, size_t> Index;
    };

    TSettingsIni() = default;
    void Parse(const QString& text);
    TSection& SectionFor(const QString& name);
    const TSection* FindSection(const QString& name) const;
    // Adds the key unless the section has it; returns its entry.
    static TEntry& EntryFor(TSection& section, const QString& key, bool& added);

    QString FFileName;
    bool FDetached = false;
    std::vector<TSection> FSections;
    QHash<QString, size_t> FSectionIndex;
};

// The process-wide settings object on "settings.ini" in the data folder.
extern std::unique_ptr<TSettingsIni> SettingsIni;

// The one section the main window uses.
inline const QString SettingsSection = QStringLiteral("Settings");
