#pragma once
// The text of the camera list file: how its bytes become lines and lines become bytes.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Strict UTF-8: a leading byte-order mark is skipped; nullopt when any byte sequence is
// not valid UTF-8 (overlong forms, surrogates and values past U+10FFFF included).
std::optional<QString> DecodeUtf8Strict(const QByteArray& bytes);

// A byte-order mark chooses UTF-8, UTF-16 little-endian or UTF-16 big-endian; without one
// the bytes are Windows-1252. Never fails: bad UTF-8 becomes U+FFFD, a lone last byte
// of UTF-16 is dropped.
QString DecodeDetected(const QByteArray& bytes);

// UTF-8 with byte-order mark, CR LF after every line.
QByteArray EncodeListFile(const QStringList& lines);

// Reads a list file: first as strict UTF-8, and when that fails for any reason, once
// more with DecodeDetected. Raises std::runtime_error when the second read fails too.
QStringList ReadListFile(const QString& path);

// Replaces the file at path with the lines (EncodeListFile) in one step: a temporary
// file in the same folder, flushed to disk, then renamed over it, owner read/write only.
// Raises std::runtime_error with the system's reason; the old file is then untouched.
void WriteListFile(const QString& path, const QStringList& lines);
