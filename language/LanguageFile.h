#pragma once
// The two kinds of file of the "Languages" folder as text: a language file's lines
// ("{English}translation") and the table "LanguageCodes.csv" ("1031,German.lang.txt").
// Plain data in, plain data out, so they are tested and fuzzed without a window.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The most that is read of a language file or of "LanguageCodes.csv"; a bigger file is
// refused as unreadable. The program looks up some forty short texts, under 16 KB in any
// script with comments, and a window shows credits of this size in well under a second.
inline constexpr qint64 LanguageFileLimit = 64 * 1024;

// A language file's lines: strict UTF-8 (a leading byte-order mark skipped), lines
// ending at CR LF, LF or CR. nullopt when the bytes are not valid UTF-8.
std::optional<QStringList> DecodeLanguageFile(const QByteArray& bytes);

// The table's lines: a byte-order mark selects UTF-8 or UTF-16, else the system's 8-bit
// encoding. Empty when a marked text is not valid in its encoding.
QStringList DecodeCodeTable(const QByteArray& bytes);

// The file name of the table's first line whose identifier is userId, both trimmed of
// characters up to U+0020; a line without a comma is skipped. Empty when none matches.
QString CodeTableFileName(const QStringList& lines, const QString& userId);

// The text after the first "}" of the first line that begins with "{key}" exactly.
std::optional<QString> FindTranslationEntry(const QString& key, const QStringList& lines);
