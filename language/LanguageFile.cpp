/*
 * Turns the bytes of a language file, or of the code table, into lines and looks up entries in
 * them. Both decoders share splitLines. CodeTableFileName names a language file by a user
 * identifier, and FindTranslationEntry reads one text from a language file's lines.
 */
#include "language/LanguageFile.h"

#include "platform/rtl/TextLines.h"

#include <QStringDecoder>

namespace
{

QStringList splitLines(const QString& text)
{
    QStringList lines;
    // Each line view is copied into its own QString, so the lines stay valid after the decoded
    // text is gone.
    for (const std::u16string_view line : rtl::SplitLines({ QStringView(text).utf16(), size_t(text.size()) }))
        lines << QString(reinterpret_cast<const QChar*>(line.data()), qsizetype(line.size()));
    return lines;
}

QString trimControls(const QString& text)
{
    const std::u16string_view kept = rtl::TrimControls({ QStringView(text).utf16(), size_t(text.size()) });
    return QString(reinterpret_cast<const QChar*>(kept.data()), qsizetype(kept.size()));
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
    // Only a marked file is refused on bad bytes; text in the system encoding is taken as it
    // decodes.
    if (marked && decoder.hasError())
        return {};
    return splitLines(text);
}

QString CodeTableFileName(const QStringList& lines, const QString& userId)
{
    for (const QString& line : lines) {
        const qsizetype comma = line.indexOf(u',');
        // Only the first comma splits the line, so "1031,German.lang.txt" with userId "1031" gives
        // "German.lang.txt", and any later comma stays in the file name.
        if (comma >= 0 && trimControls(line.left(comma)) == userId)
            return trimControls(line.mid(comma + 1));
    }
    return {};
}

std::optional<QString> FindTranslationEntry(const QString& key, const QStringList& lines)
{
    const QString prefix = u'{' + key + u'}';
    for (const QString& line : lines)
        if (line.startsWith(prefix))
            return line.mid(line.indexOf(u'}') + 1);
    return std::nullopt;
}
