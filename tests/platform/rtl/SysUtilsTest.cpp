/*
 * Checks rtl::TryStrToInt, rtl::StrToInt and rtl::StrToIntDef on text holding signed 32-bit
 * values.
 */
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

namespace
{

struct Case {
    const char* text;
    bool ok;
    int32_t value;
};

TEST(StrToInt, AcceptsWhatNumberBoxesAccept)
{
    // Leading spaces are skipped but trailing ones are not. A $, 0x or x prefix means hex, which
    // may fill all 32 bits ($FFFFFFFF gives -1) but not more, while decimal is range-checked at
    // both ends.
    const Case cases[] = {
        { "10", true, 10 },
        { "  7", true, 7 },
        { "-1", true, -1 },
        { "+3", true, 3 },
        { "$1F", true, 31 },
        { "0x10", true, 16 },
        { "x10", true, 16 },
        { "2147483647", true, 2147483647 },
        { "-2147483648", true, INT32_MIN },
        { "$FFFFFFFF", true, -1 },
        { "", false, 0 },
        { " ", false, 0 },
        { "-", false, 0 },
        { "abc", false, 0 },
        { "12 ", false, 0 },
        { "1.5", false, 0 },
        { "2147483648", false, 0 },
        { "-2147483649", false, 0 },
        { "$100000000", false, 0 },
    };
    for (const Case& c : cases) {
        int32_t v = 0;
        EXPECT_EQ(rtl::TryStrToInt(c.text, v), c.ok) << c.text;
        // The value after a failed parse is left unchecked.
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(StrToInt, FailureCarriesTheUserText)
{
    try {
        rtl::StrToInt("abc");
        FAIL() << "no exception";
    } catch (const rtl::EConvertError& e) {
        EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
    }
    // StrToIntDef returns the default instead of throwing.
    EXPECT_EQ(rtl::StrToIntDef("x", 5), 5);
}

} // namespace
