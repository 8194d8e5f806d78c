/*
 * Checks os::LanguageIdOfLocale, which maps a locale string to a numeric language identifier, and
 * the two functions that read the user's locale from the environment. The table tests fix the
 * identifier for each locale, with 0 for locales that have none or cannot be parsed. The
 * UserLanguage fixture clears five locale variables before each test, so results depend only on
 * what the test sets. GetUserDefaultUILanguage follows the message variables and GetUserLocaleName
 * the time variables; both fall back to 1033 and "en-US".
 */
#include "platform/os/Locale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace
{

// One locale string and the identifier it must map to; 0 means the function gives no identifier.
struct Case {
    const char* locale;
    uint16_t id;
};

// Every language of the language window's flag table, with its usual locale, and the
// regional variants whose identifiers differ.
TEST(Locale, LanguageIdsOfTheTranslatedLanguages)
{
    const Case cases[] = {
        { "en_US.UTF-8", 1033 },
        { "en_GB.UTF-8", 2057 },
        { "de_DE.UTF-8", 1031 },
        { "de_CH.UTF-8", 2055 },
        { "de_AT.UTF-8", 3079 },
        { "fr_FR.UTF-8", 1036 },
        { "tr_TR.UTF-8", 1055 },
        { "sq_AL.UTF-8", 1052 },
        { "ar_SA.UTF-8", 1025 },
        { "bg_BG.UTF-8", 1026 },
        { "zh_CN.UTF-8", 2052 },
        { "zh_TW.UTF-8", 1028 },
        { "cs_CZ.UTF-8", 1029 },
        { "nl_NL.UTF-8", 1043 },
        { "fi_FI.UTF-8", 1035 },
        { "el_GR.UTF-8", 1032 },
        { "he_IL.UTF-8", 1037 },
        { "hu_HU.UTF-8", 1038 },
        { "it_IT.UTF-8", 1040 },
        { "ja_JP.UTF-8", 1041 },
        { "ko_KR.UTF-8", 1042 },
        { "fa_IR.UTF-8", 1065 },
        { "pl_PL.UTF-8", 1045 },
        { "pt_BR.UTF-8", 1046 },
        { "pt_PT.UTF-8", 2070 },
        { "ro_RO.UTF-8", 1048 },
        { "ru_RU.UTF-8", 1049 },
        { "sl_SI.UTF-8", 1060 },
        { "es_ES.UTF-8", 3082 },
        { "sv_SE.UTF-8", 1053 },
        { "uk_UA.UTF-8", 1058 },
        { "vi_VN.UTF-8", 1066 },
        { "sk_SK.UTF-8", 1051 },
        { "nb_NO.UTF-8", 1044 },
        { "nn_NO.UTF-8", 2068 },
        { "ca_ES.UTF-8", 1027 },
        { "hi_IN.UTF-8", 1081 },
        // Abkhazian has no Windows identifier.
        { "ab_GE.UTF-8", 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(os::LanguageIdOfLocale(c.locale), c.id) << c.locale;
}

// A bare language takes its likely region; a script modifier picks the script; the
// spelling of the name does not matter.
TEST(Locale, BareLanguagesModifiersAndSpellings)
{
    // A codeset or @euro suffix is ignored, '-' and '_' separate alike and case does not matter,
    // while an unknown pair, a non-letter language or a third field such as _EXTRA gives 0.
    const Case cases[] = {
        { "de", 1031 },
        { "en", 1033 },
        { "pt", 1046 },
        { "zh", 2052 },
        { "fr", 1036 },
        { "es", 3082 },
        { "sr_RS", 10266 },
        { "sr_RS@latin", 9242 },
        { "sr@latin", 9242 },
        { "uz_UZ@cyrillic", 2115 },
        { "ca_ES@valencia", 2051 },
        { "de_DE@euro", 1031 },
        { "de_DE.ISO-8859-1", 1031 },
        { "de-CH", 2055 },
        { "de_ch.utf8", 2055 },
        { "DE_AT", 3079 },
        { "C", 0 },
        { "POSIX", 0 },
        { "", 0 },
        { "xx_YY", 0 },
        { "1_2", 0 },
        { "de_DE_EXTRA", 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(os::LanguageIdOfLocale(c.locale), c.id) << c.locale;
}

class UserLanguage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Clears whatever the test process inherited, so "nothing set" really means none of the
        // variables is set.
        for (const char* v : vars)
            unsetenv(v);
    }
    // The third argument 1 overwrites an earlier value, which the order tests rely on when they
    // change LC_ALL twice within one test.
    void set(const char* name, const char* value) { setenv(name, value, 1); }
    // The variables that decide both results; each test starts with all five unset.
    static constexpr const char* vars[] = { "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LC_TIME", "LANG" };
};

TEST_F(UserLanguage, FollowsGettextsOrder)
{
    // Each step sets a higher-priority variable and the result moves to it: LANG, then
    // LC_MESSAGES, then LC_ALL, then LANGUAGE, whose list "xx:zh_TW:de" skips the unknown xx and
    // gives zh_TW, 1028.
    EXPECT_EQ(os::GetUserDefaultUILanguage(), 1033) << "nothing set";
    set("LANG", "de_CH.UTF-8");
    EXPECT_EQ(os::GetUserDefaultUILanguage(), 2055);
    set("LC_MESSAGES", "fr_FR.UTF-8");
    EXPECT_EQ(os::GetUserDefaultUILanguage(), 1036);
    set("LC_ALL", "pt_PT.UTF-8");
    EXPECT_EQ(os::GetUserDefaultUILanguage(), 2070);
    set("LANGUAGE", "xx:zh_TW:de");
    EXPECT_EQ(os::GetUserDefaultUILanguage(), 1028) << "the first known entry of LANGUAGE";
    set("LC_ALL", "C");
    EXPECT_EQ(os::GetUserDefaultUILanguage(), 1033) << "LANGUAGE does not count while the locale is C";
    set("LC_ALL", "");
    EXPECT_EQ(os::GetUserDefaultUILanguage(), 1028) << "an empty variable is not set";
}

TEST_F(UserLanguage, UnknownAndCLocalesAreEnglishUnitedStates)
{
    // ab_GE parses but has no identifier, so it falls back to 1033 like the unparsable names.
    for (const char* locale : { "C", "POSIX", "C.UTF-8", "xx_YY.UTF-8", "ab_GE.UTF-8", "garbage" }) {
        set("LANG", locale);
        EXPECT_EQ(os::GetUserDefaultUILanguage(), 1033) << locale;
    }
}

TEST_F(UserLanguage, LocaleName)
{
    EXPECT_EQ(os::GetUserLocaleName(), "en-US");
    // A bare language takes its likely region (pt gives pt-BR), @latin is dropped from the name, a
    // C locale gives en-US, and a locale without an identifier keeps only its language, with
    // "garbage" giving "xx".
    const struct {
        const char* locale;
        const char* name;
    } cases[] = { { "de_CH.UTF-8", "de-CH" }, { "pt", "pt-BR" }, { "sr_RS@latin", "sr-RS" }, { "C.UTF-8", "en-US" },
        { "xx_YY", "xx" }, { "garbage", "xx" } };
    for (const auto& c : cases) {
        set("LANG", c.locale);
        EXPECT_EQ(os::GetUserLocaleName().toStdString(), c.name) << c.locale;
    }
}

// The locale name is the user's default locale, the one dates are written in; the
// interface language stays with the messages.
TEST_F(UserLanguage, LocaleNameFollowsTheFormatsAndTheLanguageTheMessages)
{
    // Each row sets all four variables, so no row's values leak into the next. LC_ALL wins over
    // both; otherwise LC_TIME then LANG decide the name, and LC_MESSAGES then LANG the language. A
    // C value in LC_TIME gives en-US instead of falling through to LANG, as row three shows with
    // de_DE in LANG.
    const struct {
        const char* all;
        const char* time;
        const char* messages;
        const char* lang;
        const char* name;
        uint16_t language;
    } cases[] = {
        { "", "de_DE.UTF-8", "fr_FR.UTF-8", "en_US.UTF-8", "de-DE", 1036 },
        { "", "", "fr_FR.UTF-8", "en_GB.UTF-8", "en-GB", 1036 },
        { "", "C", "fr_FR.UTF-8", "de_DE.UTF-8", "en-US", 1036 },
        { "", "de_CH.UTF-8", "", "", "de-CH", 1033 },
        { "pt_PT.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8", "en_US.UTF-8", "pt-PT", 2070 },
    };
    for (const auto& c : cases) {
        set("LC_ALL", c.all);
        set("LC_TIME", c.time);
        set("LC_MESSAGES", c.messages);
        set("LANG", c.lang);
        // Names the row in the failure messages of both checks below.
        SCOPED_TRACE(std::string(c.all) + "/" + c.time + "/" + c.messages + "/" + c.lang);
        EXPECT_EQ(os::GetUserLocaleName().toStdString(), c.name);
        EXPECT_EQ(os::GetUserDefaultUILanguage(), c.language);
    }
}

} // namespace
