/*
 * Turns the raw bytes of language files and of the language-code table into lines of text, and
 * searches those lines. Language files must be strict UTF-8. The code table is decoded by its
 * leading byte-order mark, or in the system encoding when it has none. Both decoders leave line
 * splitting to rtl::SplitLines. The code table maps a user identifier to a file name, and a
 * language file maps a "{key}" prefix to its translation.
 */
#include "services/LanguageFile.h"

#include "platform/rtl/TextLines.h"

#include <QStringDecoder>

namespace
{

QStringList splitLines(const QString& text)
{
    QStringList lines;
    // Each view points into text's UTF-16 buffer, so it is copied into a new QString that outlives
    // the local text.
    for (const std::u16string_view line : rtl::SplitLines({ QStringView(text).utf16(), size_t(text.size()) }))
        lines << QString(reinterpret_cast<const QChar*>(line.data()), qsizetype(line.size()));
    return lines;
}

} // namespace

std::optional<QStringList> DecodeLanguageFile(const QByteArray& bytes)
{
    // Stateless: a sequence cut off at the end is an error, not left for more input.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return splitLines(text);
}

QStringList DecodeCodeTable(const QByteArray& bytes)
{
    std::optional<QStringConverter::Encoding> marked;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        marked = QStringConverter::Utf8;
    else if (bytes.startsWith("\xFF\xFE"))
        marked = QStringConverter::Utf16LE;
    else if (bytes.startsWith("\xFE\xFF"))
        marked = QStringConverter::Utf16BE;
    QStringDecoder decoder(marked.value_or(QStringConverter::System), QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    // Without a mark, decoding errors are ignored and whatever the system decoding produced is
    // used; only a marked file that fails to decode gives an empty list.
    if (marked && decoder.hasError())
        return {};
    return splitLines(text);
}

QString CodeTableFileName(const QStringList& lines, const QString& userId)
{
    for (const QString& line : lines) {
        const qsizetype comma = line.indexOf(u',');
        if (comma >= 0 && TrimControls(line.left(comma)) == userId)
            return TrimControls(line.mid(comma + 1));
    }
    return {};
}

std::optional<QString> FindTranslationEntry(const QString& key, const QStringList& lines)
{
    // The key must start the line inside braces: for the key "Open" the line "{Open}Öffnen" gives
    // "Öffnen", and "{Open}" alone gives an empty text, not nullopt.
    const QString prefix = u'{' + key + u'}';
    for (const QString& line : lines)
        if (line.startsWith(prefix))
            return line.mid(line.indexOf(u'}') + 1);
    return std::nullopt;
}

QString TrimControls(const QString& text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    // Every code unit up to U+0020, blanks and control characters alike, is cut from both ends; an
    // all-blank text gives an empty string.
    while (b < e && text[b].unicode() <= 0x20)
        ++b;
    while (e > b && text[e - 1].unicode() <= 0x20)
        --e;
    return text.mid(b, e - b);
}
