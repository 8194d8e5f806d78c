#pragma once
// The text helpers on Qt's strings: line splitting and trimming as TextLines.h does them
// on plain UTF-16, and lower-casing that touches ASCII letters only.

#include <QString>
#include <QStringList>

namespace rtl
{

// Lines end at CR LF, LF or CR; a line end after the last line adds no empty line.
QStringList SplitLines(const QString& text);

// Without the leading and trailing characters up to U+0020 (blanks and control characters).
QString TrimControls(const QString& text);

// The value of a hexadecimal digit, 0 to 15: "0" to "9", "a" to "f" and "A" to "F" only;
// -1 for every other character.
int HexDigitValue(QChar c);

// "A" to "Z" become "a" to "z"; every other character stays as it is, whatever the locale.
QString LowerAscii(QString text);

} // namespace rtl
