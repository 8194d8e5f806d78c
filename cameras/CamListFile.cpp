/*
 * Turns list-file bytes into lines and lines back into bytes. Reading first tries strict UTF-8,
 * with validUtf8 checking every sequence, and otherwise falls back to DecodeDetected. That
 * fallback picks UTF-8, UTF-16 little-endian or UTF-16 big-endian from a byte-order mark, and maps
 * every byte through Windows-1252 when there is no mark. SplitLines then cuts the text into lines
 * with rtl::SplitLines. Writing always produces UTF-8 with a byte-order mark and CR LF endings,
 * and replaces the file through os::ReplaceFile.
 */
#include "cameras/CamListFile.h"

#include "platform/os/DataFile.h"
#include "platform/rtl/TextLines.h"

#include <cstring>
#include <stdexcept>

namespace
{

bool isContinuation(unsigned char c)
{
    // Continuation bytes have the bit pattern 10xxxxxx.
    return (c & 0xC0) == 0x80;
}

bool validUtf8(const unsigned char* p, size_t n)
{
    size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len = 0;
        char32_t cp = 0;
        // Lead bytes C0 and C1 are rejected because they can only start overlong two-byte forms,
        // F5 and above because they can only exceed U+10FFFF, and 80 to BF because they are
        // continuation bytes.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the buffer is invalid.
        if (n - i < len)
            return false;
        for (size_t k = 1; k < len; ++k) {
            if (!isContinuation(p[i + k]))
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Rejects overlong three- and four-byte forms, surrogates and values above U+10FFFF; for
        // example E0 80 80 decodes to 0, which is below 0x800, so it fails.
        if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

bool startsWith(const QByteArray& bytes, const char* bom, int n)
{
    return bytes.size() >= n && std::memcmp(bytes.constData(), bom, size_t(n)) == 0;
}

QString utf16(const QByteArray& bytes, int from, bool bigEndian)
{
    QString text;
    text.reserve((bytes.size() - from) / 2);
    // The i + 1 bound stops before a lone last byte, which is dropped.
    for (qsizetype i = from; i + 1 < bytes.size(); i += 2) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        text.append(QChar(bigEndian ? char16_t((a << 8) | b) : char16_t((b << 8) | a)));
    }
    return text;
}

// Windows-1252 at 0x80..0x9F; the five bytes it leaves undefined map to the same code.
constexpr char16_t cp1252High[32] = { 0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030,
    0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178 };

QString windows1252(const QByteArray& bytes)
{
    // One output character per byte: values below 0x80 and from 0xA0 up keep their code, and 0x80
    // to 0x9F go through the table.
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        text[i] = QChar(c >= 0x80 && c < 0xA0 ? cp1252High[c - 0x80] : char16_t(c));
    }
    return text;
}

} // namespace

std::optional<QString> DecodeUtf8Strict(const QByteArray& bytes)
{
    // The byte-order mark is skipped before validation, so it never appears in the text.
    const int skip = startsWith(bytes, "\xEF\xBB\xBF", 3) ? 3 : 0;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData()) + skip;
    const size_t n = size_t(bytes.size() - skip);
    if (!validUtf8(p, n))
        return std::nullopt;
    return QString::fromUtf8(reinterpret_cast<const char*>(p), qsizetype(n));
}

QString DecodeDetected(const QByteArray& bytes)
{
    if (startsWith(bytes, "\xEF\xBB\xBF", 3))
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    if (startsWith(bytes, "\xFF\xFE", 2))
        return utf16(bytes, 2, false);
    if (startsWith(bytes, "\xFE\xFF", 2))
        return utf16(bytes, 2, true);
    return windows1252(bytes);
}

QStringList SplitLines(const QString& text)
{
    QStringList lines;
    // Converts to the 16-bit string view rtl::SplitLines takes, and builds a QString from each
    // line view while text is still alive.
    for (const std::u16string_view line : rtl::SplitLines({ QStringView(text).utf16(), size_t(text.size()) }))
        lines.append(QString(reinterpret_cast<const QChar*>(line.data()), qsizetype(line.size())));
    return lines;
}

QByteArray EncodeListFile(const QStringList& lines)
{
    QByteArray bytes("\xEF\xBB\xBF");
    for (const QString& line : lines) {
        bytes.append(line.toUtf8());
        bytes.append("\r\n");
    }
    return bytes;
}

QStringList ReadListFile(const QString& path)
{
    try {
        // A read error on this first try is swallowed; the second read below opens the file again,
        // and its error propagates to the caller.
        if (auto text = DecodeUtf8Strict(os::ReadDataFile(path)))
            return SplitLines(*text);
    } catch (const std::runtime_error&) {
        // The second read below reports the failure if it persists.
    }
    return SplitLines(DecodeDetected(os::ReadDataFile(path)));
}

void WriteListFile(const QString& path, const QStringList& lines)
{
    os::ReplaceFile(path, EncodeListFile(lines), os::TFileAccess::OwnerOnly);
}
