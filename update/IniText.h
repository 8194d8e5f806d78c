#pragma once
// The text of the update check's INI file: sections of name=value lines, every value a
// string. Written values are quoted and escaped so that QSettings reads the same file the
// same way. Plain data, no files.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <optional>
#include <utility>
#include <vector>

struct TIniSection {
    QString Name;
    std::vector<std::pair<QString, QString>> Values;
};
using TIniContent = std::vector<TIniSection>;

// The sections and values of a file's bytes (UTF-8, an optional byte-order mark), in one
// pass. A line that is neither blank, a comment, a section header nor a name=value line,
// whose quoted value is malformed or whose bytes are not UTF-8 is skipped. When Stop is
// given and becomes true, reading ends early with what it has; the caller tells by the flag.
TIniContent ParseIniText(const QByteArray& Text, const std::atomic<bool>* Stop = nullptr);

// The file's bytes; sections and values in the order they were first written, LF line ends.
QByteArray FormatIniText(const TIniContent& Content);

std::optional<QString> IniValue(const TIniContent& Content, const QString& Section, const QString& Ident);
void SetIniValue(TIniContent& Content, const QString& Section, const QString& Ident, const QString& Value);
