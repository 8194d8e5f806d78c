/*
 * Checks the rtl helpers for splitting lines, trimming control characters, lowercasing ASCII and
 * reading hex digits.
 */
#include "platform/rtl/StrUtils.h"

#include <gtest/gtest.h>

namespace
{

TEST(StrUtils, SplitLinesAtEveryKindOfLineEnd)
{
    struct Case {
        QString text;
        QStringList lines;
    };
    // \r\n counts as one break and a lone \r or \n as one each; a final break adds no empty line,
    // so "\n" gives one empty line and "a\n\r" gives two lines.
    const Case cases[] = {
        { "", {} },
        { "a", { "a" } },
        { "a\r\nb\nc\rd", { "a", "b", "c", "d" } },
        { "a\r\n", { "a" } },
        { "a\n\nb", { "a", "", "b" } },
        { "a\n\r\nb", { "a", "", "b" } },
        { "a\r\rb", { "a", "", "b" } },
        { "\n", { "" } },
        { "a\n\r", { "a", "" } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(rtl::SplitLines(c.text), c.lines) << c.text.toStdString();
}

TEST(StrUtils, TrimControlsAndLowerAscii)
{
    // Only characters up to space are trimmed, so U+00A0 stays; LowerAscii leaves Ä and İ
    // unchanged.
    EXPECT_EQ(rtl::TrimControls(QString::fromUtf16(u"\t\x01 a b\x1f\r\n")), "a b");
    EXPECT_EQ(rtl::TrimControls(QString::fromUtf16(u"\u00a0a\u00a0")), QString::fromUtf16(u"\u00a0a\u00a0"));
    EXPECT_EQ(rtl::TrimControls(" \t "), "");
    EXPECT_EQ(rtl::LowerAscii(QString::fromUtf16(u"Ab-Z\u00c4\u0130")), QString::fromUtf16(u"ab-z\u00c4\u0130"));
}

TEST(StrUtils, HexDigitValueOfAsciiDigitsAndLettersOnly)
{
    const struct {
        char16_t c;
        int value;
    } cases[] = { { u'0', 0 }, { u'9', 9 }, { u'a', 10 }, { u'f', 15 }, { u'A', 10 }, { u'F', 15 }, { u'/', -1 },
        { u':', -1 }, { u'@', -1 }, { u'G', -1 }, { u'`', -1 }, { u'g', -1 }, { u'\uff10', -1 }, { u'\uff21', -1 },
        { u'\ufb00', -1 } };
    // The neighbours of each digit and letter range, the fullwidth forms and a ligature all give
    // -1.
    for (const auto& c : cases)
        EXPECT_EQ(rtl::HexDigitValue(QChar(c.c)), c.value) << static_cast<int>(c.c);
}

} // namespace
