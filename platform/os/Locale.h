#pragma once
// The user's language and locale in the Windows forms the program compares with:
// a 16-bit language identifier (1031 for German, Germany) and an "ll-CC" name.

#include <QString>

#include <cstdint>
#include <string_view>

namespace os
{

// English (United States): the answer for "C", "POSIX" and anything unknown.
constexpr uint16_t DefaultLanguageId = 1033;

// The user-interface language from LANGUAGE, LC_ALL, LC_MESSAGES and LANG in gettext's
// order (LANGUAGE is ignored while the locale is "C"), as a Windows language identifier.
uint16_t GetUserDefaultUILanguage();

// The language identifier of one POSIX locale name ("de_CH.UTF-8", "sr_RS@latin",
// "pt"); 0 when ICU knows no identifier for it.
uint16_t LanguageIdOfLocale(std::string_view posixLocale);

// The user's default locale, the one dates and numbers are written in: LC_ALL, LC_TIME,
// LANG in the C library's order for dates, as its POSIX name ("de_CH.UTF-8"); "C" when
// none is set. The interface language follows the messages instead.
QString UserDefaultLocale();

// The user's default locale as ISO language, "-", ISO country: "de-CH"; "en-US" when
// none is set; "xx" when it is not a known locale.
QString GetUserLocaleName();

} // namespace os
