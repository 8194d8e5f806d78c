/*
 * Checks rtl::Format with one string argument: %s with width, left alignment, precision and
 * explicit index, %% as a literal percent sign, and an rtl::EConvertError quoting the format
 * whenever the argument cannot satisfy it.
 */
#include "platform/rtl/Format.h"

#include <gtest/gtest.h>

namespace
{

// Narrows each UTF-16 unit to one char, which is exact only because the output is ASCII.
std::string run(const char16_t* format, const std::vector<std::u16string>& args)
{
    const std::u16string out = rtl::Format(format, args);
    return std::string(out.begin(), out.end()); // the cases are ASCII
}

TEST(Format, FillsStringSpecifiers)
{
    struct Case {
        const char16_t* Format;
        const char* Expected;
    };
    const Case cases[] = {
        { u"About %s", "About Skerrow" },
        { u"%s", "Skerrow" },
        { u"About", "About" }, // an unused argument is no error
        { u"100%% %s", "100% Skerrow" },
        { u"[%10s]", "[   Skerrow]" },
        { u"[%-10s]", "[Skerrow   ]" },
        { u"[%.3s]", "[Ske]" },
        { u"%0:s and %0:s", "Skerrow and Skerrow" },
        { u"%S", "Skerrow" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.Format, { u"Skerrow" }), c.Expected);
}

TEST(Format, RaisesWhenTheFormatCannotTakeTheArgument)
{
    struct Case {
        const char16_t* Format;
        const char* Message;
    };
    // %d, %* and a trailing lone % are refused as incompatible, while a second %s or index 1 lacks
    // an argument; the message quotes the format in UTF-8, so Ü appears as its two bytes.
    const Case cases[] = {
        { u"About %d", "Format 'About %d' invalid or incompatible with argument" },
        { u"About %s %s", "No argument for format 'About %s %s'" },
        { u"About %1:s", "No argument for format 'About %1:s'" },
        { u"About %", "Format 'About %' invalid or incompatible with argument" },
        { u"About %*s", "Format 'About %*s' invalid or incompatible with argument" },
        { u"\u00dcber %d",
            "Format '\xc3\x9c"
            "ber %d' invalid or incompatible with argument" },
    };
    for (const Case& c : cases) {
        try {
            rtl::Format(c.Format, { u"Skerrow" });
            ADD_FAILURE() << c.Message;
        } catch (const rtl::EConvertError& e) {
            EXPECT_STREQ(e.what(), c.Message);
        }
    }
}

} // namespace
