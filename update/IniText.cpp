/*
 * Reads and writes the INI text behind the check's store in the form QSettings uses. ParseIniText
 * turns UTF-8 bytes into ordered sections of ordered name/value pairs, matching names
 * case-insensitively; a repeated name overwrites the earlier value in place. FormatIniText writes
 * the list back with every value quoted by QuoteValue, which UnquoteValue reverses. IniValue and
 * SetIniValue read and change one value with the same matching, and SetIniValue appends a missing
 * section or name at the end.
 */
#include "update/IniText.h"

#include "platform/rtl/StrUtils.h"

#include <QHash>
#include <QList>
#include <QStringDecoder>
#include <QStringView>

namespace
{

// A value between double quotes, with the escapes QSettings writes; nothing when it is
// malformed or anything but blanks follows the closing quote.
std::optional<QString> UnquoteValue(const QString& Text)
{
    QString out;
    // Starts at 1 because Text[0] is the opening quote the caller already checked.
    qsizetype i = 1;
    for (;;) {
        if (i >= Text.size())
            return std::nullopt;
        const QChar c = Text[i++];
        if (c == '"')
            break;
        if (c != '\\') {
            out.append(c);
            continue;
        }
        if (i >= Text.size())
            return std::nullopt;
        const QChar e = Text[i++];
        switch (e.unicode()) {
        case 'n':
            out.append('\n');
            break;
        case 'r':
            out.append('\r');
            break;
        case 't':
            out.append('\t');
            break;
        case '"':
        case '\\':
        case '\'':
            out.append(e);
            break;
        // \x takes one to four hex digits: "\x41" gives 'A', and "\x4142" gives the single unit
        // 0x4142. A fifth digit is left as a plain character.
        case 'x': {
            char32_t code = 0;
            int digits = 0;
            while (i < Text.size() && rtl::HexDigitValue(Text[i]) >= 0 && digits < 4) {
                code = code * 16 + static_cast<char32_t>(rtl::HexDigitValue(Text[i++]));
                ++digits;
            }
            if (digits == 0)
                return std::nullopt;
            out.append(QChar(static_cast<char16_t>(code)));
            break;
        }
        default:
            return std::nullopt;
        }
    }
    if (!Text.mid(i).trimmed().isEmpty())
        return std::nullopt;
    // A leading "@" marks a typed value in QSettings; a literal one is doubled.
    if (out.startsWith(QLatin1String("@@")))
        out.remove(0, 1);
    return out;
}

QString QuoteValue(const QString& Value)
{
    QString out = QStringLiteral("\"");
    // An \x escape greedily takes up to four digits, so a hex-digit character right after one must
    // be escaped too. Unit 0x01 followed by 'a' is written "\x1\x61", not "\x1a", which would read
    // back as one unit.
    bool afterHexEscape = false;
    // Doubling a leading '@' matches the single '@' that UnquoteValue removes.
    if (Value.startsWith('@'))
        out.append('@');
    for (const QChar c : Value) {
        const char16_t u = c.unicode();
        const bool needsHex = u < 0x20 || u == 0x7F || (afterHexEscape && rtl::HexDigitValue(c) >= 0);
        afterHexEscape = false;
        if (u == '"' || u == '\\') {
            out.append('\\').append(c);
        } else if (u == '\n') {
            out.append(QLatin1String("\\n"));
        } else if (u == '\r') {
            out.append(QLatin1String("\\r"));
        } else if (u == '\t') {
            out.append(QLatin1String("\\t"));
        } else if (needsHex) {
            out.append(QLatin1String("\\x")).append(QString::number(u, 16));
            afterHexEscape = true;
        } else {
            out.append(c);
        }
    }
    return out.append('"');
}

TIniSection* FindSection(TIniContent& Content, const QString& Name)
{
    for (auto& s : Content)
        if (s.Name.compare(Name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

} // namespace

TIniContent ParseIniText(const QByteArray& Text, const std::atomic<bool>* Stop)
{
    TIniContent content;
    // Sections and values found by their case-folded names, so that a large file is read
    // in one pass.
    QHash<QString, size_t> sections;
    std::vector<QHash<QString, size_t>> idents;
    size_t current = 0;
    bool inSection = false;
    // A header seen again reopens its section. Two [Settings] headers therefore merge into one
    // section kept at its first position.
    auto enter = [&](const QString& Name) {
        const QString key = Name.toCaseFolded();
        const auto found = sections.constFind(key);
        if (found != sections.constEnd()) {
            current = *found;
        } else {
            current = content.size();
            content.push_back(TIniSection { Name, {} });
            idents.emplace_back();
            sections.insert(key, current);
        }
        inSection = true;
    };

    qsizetype start = 0;
    for (qsizetype lineNo = 0; start < Text.size(); ++lineNo) {
        // Stop is polled every 4096 lines. Breaking out returns whatever was read so far.
        if (Stop && lineNo % 4096 == 0 && Stop->load(std::memory_order_relaxed))
            break;
        qsizetype end = Text.indexOf('\n', start);
        if (end < 0)
            end = Text.size();
        const QByteArrayView bytes(Text.constData() + start, end - start);
        start = end + 1;

        // Each line gets a new stateless decoder, so an error in one line cannot carry into the
        // next. A line that is not valid UTF-8 is skipped whole.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = decoder.decode(bytes);
        if (decoder.hasError())
            continue;
        const QString line = decoded.trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            // A header without its bracket names the rest of the line, as QSettings reads it.
            enter(line.mid(1, line.size() - (line.endsWith(']') ? 2 : 1)).trimmed());
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        // Skips lines with no '=' (eq < 0) and lines with nothing before it (eq == 0).
        if (eq <= 0)
            continue;
        const QString ident = line.left(eq).trimmed();
        QString value = line.mid(eq + 1).trimmed();
        if (value.startsWith('"')) {
            auto unquoted = UnquoteValue(value);
            // A malformed quoted value drops the whole line, so any earlier value of that name
            // stays.
            if (!unquoted)
                continue;
            value = std::move(*unquoted);
        }
        if (!inSection)
            enter(QStringLiteral("General"));
        auto& values = content[current].Values;
        const QString key = ident.toCaseFolded();
        const auto found = idents[current].constFind(key);
        if (found != idents[current].constEnd()) {
            // A repeated name keeps its first spelling and position but takes the later value.
            values[*found].second = std::move(value);
        } else {
            idents[current].insert(key, values.size());
            values.emplace_back(ident, std::move(value));
        }
    }
    return content;
}

QByteArray FormatIniText(const TIniContent& Content)
{
    QString out;
    for (const auto& s : Content) {
        // A blank line separates sections.
        if (!out.isEmpty())
            out.append('\n');
        out.append('[').append(s.Name).append(QLatin1String("]\n"));
        for (const auto& [Ident, Value] : s.Values)
            out.append(Ident).append('=').append(QuoteValue(Value)).append('\n');
    }
    return out.toUtf8();
}

std::optional<QString> IniValue(const TIniContent& Content, const QString& Section, const QString& Ident)
{
    for (const auto& s : Content) {
        if (s.Name.compare(Section, Qt::CaseInsensitive) != 0)
            continue;
        for (const auto& [Name, Value] : s.Values)
            if (Name.compare(Ident, Qt::CaseInsensitive) == 0)
                return Value;
    }
    return std::nullopt;
}

void SetIniValue(TIniContent& Content, const QString& Section, const QString& Ident, const QString& Value)
{
    TIniSection* s = FindSection(Content, Section);
    if (!s)
        s = &Content.emplace_back(TIniSection { Section, {} });
    for (auto& [Name, Old] : s->Values) {
        if (Name.compare(Ident, Qt::CaseInsensitive) == 0) {
            Old = Value;
            return;
        }
    }
    s->Values.emplace_back(Ident, Value);
}
