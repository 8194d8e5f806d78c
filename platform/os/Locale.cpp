#include "platform/os/Locale.h"

#include <unicode/uloc.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace os
{

namespace
{

struct PosixLocale {
    std::string language;
    std::string script;
    std::string territory;
    std::string variant;
};

// Modifiers that name a script or a variant; others ("@euro") say nothing of the language.
const struct {
    const char* modifier;
    const char* script;
    const char* variant;
} modifiers[] = {
    { "latin", "Latn", "" },
    { "cyrillic", "Cyrl", "" },
    { "devanagari", "Deva", "" },
    { "arabic", "Arab", "" },
    { "iqtelif", "Latn", "" },
    { "valencia", "", "VALENCIA" },
};

bool isAlpha(std::string_view s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    return true;
}

// language[_territory][.codeset][@modifier]; "-" is taken for "_" too.
bool parse(std::string_view name, PosixLocale& out)
{
    std::string s(name);
    std::string modifier;
    if (const auto at = s.find('@'); at != std::string::npos) {
        modifier = s.substr(at + 1);
        s.erase(at);
    }
    if (const auto dot = s.find('.'); dot != std::string::npos)
        s.erase(dot);
    for (char& c : s)
        if (c == '-')
            c = '_';
    std::string language = s;
    std::string territory;
    if (const auto sep = s.find('_'); sep != std::string::npos) {
        language = s.substr(0, sep);
        territory = s.substr(sep + 1);
    }
    if (!isAlpha(language) || language.size() < 2 || language.size() > 3)
        return false;
    if (!territory.empty() && !isAlpha(territory) && territory.find_first_not_of("0123456789") != std::string::npos)
        return false;
    for (char& c : language)
        c = static_cast<char>(c | 0x20);
    for (char& c : territory)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 0x20);
    out = {};
    out.language = language;
    out.territory = territory;
    for (const auto& m : modifiers)
        if (modifier == m.modifier) {
            out.script = m.script;
            out.variant = m.variant;
        }
    return true;
}

std::string icuId(
    const std::string& language, const std::string& script, const std::string& territory, const std::string& variant)
{
    std::string id = language;
    if (!script.empty())
        id += "_" + script;
    if (!territory.empty() || !variant.empty())
        id += "_" + territory;
    if (!variant.empty())
        id += "_" + variant;
    return id;
}

std::string likely(const std::string& id)
{
    char buf[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    uloc_addLikelySubtags(id.c_str(), buf, sizeof buf, &status);
    return U_SUCCESS(status) ? std::string(buf) : id;
}

std::string part(int32_t (*get)(const char*, char*, int32_t, UErrorCode*), const std::string& id)
{
    char buf[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    get(id.c_str(), buf, sizeof buf, &status);
    return U_SUCCESS(status) ? std::string(buf) : std::string();
}

// The territory of the locale ICU gives for an identifier; empty for a neutral one.
std::string territoryOf(uint16_t id)
{
    char buf[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    uloc_getLocaleForLCID(id, buf, sizeof buf, &status);
    return U_SUCCESS(status) ? part(uloc_getCountry, buf) : std::string();
}

// The language fills in its likely script and region, so "de" is de_DE and "zh_TW" is
// traditional Chinese. ICU's table knows some identifiers only with the script
// (sr_Latn_RS), most only without it (de_CH), and answers a neutral identifier for
// what it only half knows: the one that names the territory wins.
uint16_t languageId(const PosixLocale& l)
{
    const std::string full = likely(icuId(l.language, l.script, l.territory, l.variant));
    const std::string script = part(uloc_getScript, full);
    const std::string territory = l.territory.empty() ? part(uloc_getCountry, full) : l.territory;
    const std::string language = part(uloc_getLanguage, full);
    const std::string candidates[] = {
        icuId(language, script, territory, l.variant),
        icuId(language, "", territory, l.variant),
        icuId(language, l.script, territory, ""),
        icuId(language, "", territory, ""),
    };
    uint16_t fallback = 0;
    for (const std::string& c : candidates) {
        const uint16_t id = static_cast<uint16_t>(uloc_getLCID(c.c_str()) & 0xFFFF);
        if (id == 0)
            continue;
        if (territoryOf(id) == territory)
            return id;
        if (fallback == 0)
            fallback = id;
    }
    return fallback;
}

std::string env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The locale of one category as the C library takes it: LC_ALL, the category, LANG.
std::string categoryLocale(const char* category)
{
    for (const char* name : { "LC_ALL", category, "LANG" }) {
        std::string v = env(name);
        if (!v.empty())
            return v;
    }
    return "C";
}

// The messages category, as gettext takes it.
std::string messagesLocale()
{
    return categoryLocale("LC_MESSAGES");
}

// The time category: what the user's default locale means here.
std::string formatsLocale()
{
    return categoryLocale("LC_TIME");
}

// "C", "POSIX" and their codeset forms ("C.UTF-8").
bool isCLocale(const std::string& name)
{
    const std::string base = name.substr(0, name.find('.'));
    return base == "C" || base == "POSIX";
}

} // namespace

uint16_t LanguageIdOfLocale(std::string_view posixLocale)
{
    PosixLocale l;
    if (!parse(posixLocale, l))
        return 0;
    return languageId(l);
}

uint16_t GetUserDefaultUILanguage()
{
    const std::string locale = messagesLocale();
    if (!isCLocale(locale)) {
        const std::string list = env("LANGUAGE");
        size_t start = 0;
        while (start < list.size()) {
            size_t end = list.find(':', start);
            if (end == std::string::npos)
                end = list.size();
            if (const uint16_t id = LanguageIdOfLocale(std::string_view(list).substr(start, end - start)))
                return id;
            start = end + 1;
        }
    }
    const uint16_t id = LanguageIdOfLocale(locale);
    return id ? id : DefaultLanguageId;
}

QString UserDefaultLocale()
{
    return QString::fromLocal8Bit(formatsLocale());
}

QString GetUserLocaleName()
{
    const std::string locale = formatsLocale();
    if (isCLocale(locale))
        return QStringLiteral("en-US");
    PosixLocale l;
    if (!parse(locale, l) || languageId(l) == 0)
        return QStringLiteral("xx");
    const std::string full = likely(icuId(l.language, l.script, l.territory, ""));
    const std::string territory = l.territory.empty() ? part(uloc_getCountry, full) : l.territory;
    if (territory.empty())
        return QStringLiteral("xx");
    return QString::fromStdString(part(uloc_getLanguage, full) + "-" + territory);
}

} // namespace os
