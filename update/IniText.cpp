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
    QString Out;
    qsizetype I = 1;
    for (;;) {
        if (I >= Text.size())
            return std::nullopt;
        const QChar C = Text[I++];
        if (C == '"')
            break;
        if (C != '\\') {
            Out.append(C);
            continue;
        }
        if (I >= Text.size())
            return std::nullopt;
        const QChar E = Text[I++];
        switch (E.unicode()) {
        case 'n':
            Out.append('\n');
            break;
        case 'r':
            Out.append('\r');
            break;
        case 't':
            Out.append('\t');
            break;
        case '"':
        case '\\':
        case '\'':
            Out.append(E);
            break;
        case 'x': {
            char32_t Code = 0;
            int Digits = 0;
            while (I < Text.size() && rtl::HexDigitValue(Text[I]) >= 0 && Digits < 4) {
                Code = Code * 16 + static_cast<char32_t>(rtl::HexDigitValue(Text[I++]));
                ++Digits;
            }
            if (Digits == 0)
                return std::nullopt;
            Out.append(QChar(static_cast<char16_t>(Code)));
            break;
        }
        default:
            return std::nullopt;
        }
    }
    if (!Text.mid(I).trimmed().isEmpty())
        return std::nullopt;
    // A leading "@" marks a typed value in QSettings; a literal one is doubled.
    if (Out.startsWith(QLatin1String("@@")))
        Out.remove(0, 1);
    return Out;
}

QString QuoteValue(const QString& Value)
{
    QString Out = QStringLiteral("\"");
    bool AfterHexEscape = false;
    if (Value.startsWith('@'))
        Out.append('@');
    for (const QChar C : Value) {
        const char16_t U = C.unicode();
        const bool NeedsHex = U < 0x20 || U == 0x7F || (AfterHexEscape && rtl::HexDigitValue(C) >= 0);
        AfterHexEscape = false;
        if (U == '"' || U == '\\') {
            Out.append('\\').append(C);
        } else if (U == '\n') {
            Out.append(QLatin1String("\\n"));
        } else if (U == '\r') {
            Out.append(QLatin1String("\\r"));
        } else if (U == '\t') {
            Out.append(QLatin1String("\\t"));
        } else if (NeedsHex) {
            Out.append(QLatin1String("\\x")).append(QString::number(U, 16));
            AfterHexEscape = true;
        } else {
            Out.append(C);
        }
    }
    return Out.append('"');
}

TIniSection* FindSection(TIniContent& Content, const QString& Name)
{
    for (auto& S : Content)
        if (S.Name.compare(Name, Qt::CaseInsensitive) == 0)
            return &S;
    return nullptr;
}

} // namespace

TIniContent ParseIniText(const QByteArray& Text, const std::atomic<bool>* Stop)
{
    TIniContent Content;
    // Sections and values found by their case-folded names, so that a large file is read
    // in one pass.
    QHash<QString, size_t> Sections;
    std::vector<QHash<QString, size_t>> Idents;
    size_t Current = 0;
    bool InSection = false;
    auto Enter = [&](const QString& Name) {
        const QString Key = Name.toCaseFolded();
        const auto Found = Sections.constFind(Key);
        if (Found != Sections.constEnd()) {
            Current = *Found;
        } else {
            Current = Content.size();
            Content.push_back(TIniSection { Name, {} });
            Idents.emplace_back();
            Sections.insert(Key, Current);
        }
        InSection = true;
    };

    qsizetype Start = 0;
    for (qsizetype LineNo = 0; Start < Text.size(); ++LineNo) {
        if (Stop && LineNo % 4096 == 0 && Stop->load(std::memory_order_relaxed))
            break;
        qsizetype End = Text.indexOf('\n', Start);
        if (End < 0)
            End = Text.size();
        const QByteArrayView Bytes(Text.constData() + Start, End - Start);
        Start = End + 1;

        QStringDecoder Decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString Decoded = Decoder.decode(Bytes);
        if (Decoder.hasError())
            continue;
        const QString Line = Decoded.trimmed();
        if (Line.isEmpty() || Line.startsWith(';') || Line.startsWith('#'))
            continue;
        if (Line.startsWith('[')) {
            // A header without its bracket names the rest of the line, as QSettings reads it.
            Enter(Line.mid(1, Line.size() - (Line.endsWith(']') ? 2 : 1)).trimmed());
            continue;
        }
        const qsizetype Eq = Line.indexOf('=');
        if (Eq <= 0)
            continue;
        const QString Ident = Line.left(Eq).trimmed();
        QString Value = Line.mid(Eq + 1).trimmed();
        if (Value.startsWith('"')) {
            auto Unquoted = UnquoteValue(Value);
            if (!Unquoted)
                continue;
            Value = std::move(*Unquoted);
        }
        if (!InSection)
            Enter(QStringLiteral("General"));
        auto& Values = Content[Current].Values;
        const QString Key = Ident.toCaseFolded();
        const auto Found = Idents[Current].constFind(Key);
        if (Found != Idents[Current].constEnd()) {
            Values[*Found].second = std::move(Value);
        } else {
            Idents[Current].insert(Key, Values.size());
            Values.emplace_back(Ident, std::move(Value));
        }
    }
    return Content;
}

QByteArray FormatIniText(const TIniContent& Content)
{
    QString Out;
    for (const auto& S : Content) {
        if (!Out.isEmpty())
            Out.append('\n');
        Out.append('[').append(S.Name).append(QLatin1String("]\n"));
        for (const auto& [Ident, Value] : S.Values)
            Out.append(Ident).append('=').append(QuoteValue(Value)).append('\n');
    }
    return Out.toUtf8();
}

std::optional<QString> IniValue(const TIniContent& Content, const QString& Section, const QString& Ident)
{
    for (const auto& S : Content) {
        if (S.Name.compare(Section, Qt::CaseInsensitive) != 0)
            continue;
        for (const auto& [Name, Value] : S.Values)
            if (Name.compare(Ident, Qt::CaseInsensitive) == 0)
                return Value;
    }
    return std::nullopt;
}

void SetIniValue(TIniContent& Content, const QString& Section, const QString& Ident, const QString& Value)
{
    TIniSection* S = FindSection(Content, Section);
    if (!S)
        S = &Content.emplace_back(TIniSection { Section, {} });
    for (auto& [Name, Old] : S->Values) {
        if (Name.compare(Ident, Qt::CaseInsensitive) == 0) {
            Old = Value;
            return;
        }
    }
    S->Values.emplace_back(Ident, Value);
}
