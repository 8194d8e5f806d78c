// The two files of the "Languages" folder as text: a language file's entries looked up
// by key, and "LanguageCodes.csv" searched for a language identifier. The input is
// read as both kinds.

#include "language/LanguageFile.h"

#include <cstdint>
#include <cstdlib>

namespace
{

bool trimmed(const QString& text)
{
    return text.isEmpty() || (text.front().unicode() > 0x20 && text.back().unicode() > 0x20);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    if (const auto lines = DecodeLanguageFile(bytes)) {
        QStringList keys = { QStringLiteral("INFO:Translated By"), QStringLiteral("Yes"), QString() };
        // Keys the input itself holds, so real entries are found.
        for (const QString& line : *lines) {
            const qsizetype close = line.indexOf(u'}');
            if (line.startsWith(u'{') && close > 0 && keys.size() < 20)
                keys << line.mid(1, close - 1);
        }
        for (const QString& key : keys) {
            const auto entry = FindTranslationEntry(key, *lines);
            if (entry && !lines->contains(u'{' + key + u'}' + *entry))
                std::abort();
        }
    }

    const QStringList table = DecodeCodeTable(bytes);
    for (const QString& id : { QStringLiteral("1031"), QStringLiteral("1033"), QString() }) {
        const QString name = CodeTableFileName(table, id);
        if (!trimmed(name))
            std::abort();
    }
    return 0;
}
