/*
 * Table-driven unit tests for the service helpers that need no server: ExtractTagValue,
 * EncodeForm, SplitReplyLines, DecodeReply and GetMachineGuid. Each case pairs an input with its
 * expected result, and a failing expectation prints the input.
 */
#include "maker/ServiceRequests.h"
#include "maker/ServiceReply.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{

TEST(ExtractTagValue, MatchesOnlyTheLowerCasedTagsAroundTheWholeLine)
{
    // The tag argument is matched lower-cased and must open and close the whole line. A line with
    // capitalised tags never matches, and any character outside the tags, even a trailing carriage
    // return, gives an empty value.
    const struct {
        const char* line;
        const char* tag;
        const char* value;
    } cases[] = {
        { "<version>2.1</version>", "version", "2.1" },
        { "<version>2.1</version>", "Version", "2.1" },
        { "<Version>2.1</Version>", "version", "" },
        { "<Version>2.1</Version>", "Version", "" },
        { "<version></version>", "version", "" },
        { " <version>2.1</version>", "version", "" },
        { "<version>2.1</version> ", "version", "" },
        { "<version>2.1</version>\r", "version", "" },
        { "<version>a<b>c</version>", "version", "a<b>c" },
        { "<version>2.1", "version", "" },
        { "<version></version", "version", "" },
        // The two tags overlap: nothing lies between them.
        { "<a></a>", "a", "" },
        { "", "version", "" },
        { "<>x</>", "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtractTagValue(c.line, c.tag).toStdString(), c.value) << c.line << " / " << c.tag;
}

TEST(FormEncoding, BytesAsTheFormRulesSay)
{
    // Space becomes '+', while letters, digits and *-._ stay as they are. Everything else,
    // including '~', is percent-encoded as UTF-8 bytes. Only the first '=' splits name from value,
    // and a field without '=' is dropped.
    const QStringList fields = { "cmd=check", "a b=c d", "sym=*-._~!'()&=+%/",
        QString::fromUtf8("t=Gr\u00fc\u00dfe \u20ac"), "no equals sign", "=empty name", "empty value=", "x==y" };
    EXPECT_EQ(EncodeForm(fields).toStdString(),
        "cmd=check&a+b=c+d&sym=*-._%7E%21%27%28%29%26%3D%2B%25%2F&t=Gr%C3%BC%C3%9Fe+%E2%82%AC"
        "&=empty+name&empty+value=&x=%3Dy");
    // With no field holding '=', nothing is left to encode and the body is empty.
    EXPECT_EQ(EncodeForm({ "only", "lines" }), "");
    EXPECT_EQ(EncodeForm({}), "");
}

TEST(ReplyReading, LinesBreakAtAnyLineEnd)
{
    const struct {
        QString text;
        QStringList lines;
    } cases[] = {
        { "", {} },
        { "OK", { "OK" } },
        { "OK\r\n", { "OK" } },
        { "a\r\nb\nc\rd", { "a", "b", "c", "d" } },
        { "a\n\nb\n", { "a", "", "b" } },
        { "\r\n", { "" } },
        { "a\n\r\nb", { "a", "", "b" } },
    };
    // CR LF counts as one line end, and a trailing line end adds no empty last line. An empty line
    // between two ends is kept, as in "a\n\r\nb".
    for (const auto& c : cases)
        EXPECT_EQ(SplitReplyLines(c.text), c.lines) << c.text.toStdString();
}

TEST(ReplyReading, DecodedByTheNamedCharsetElseUtf8)
{
    const struct {
        QByteArray body;
        QByteArray contentType;
        QString text;
    } cases[] = {
        { "Gr\xc3\xbc\xc3\x9f"
          "e",
            "text/plain", QString::fromUtf8("Gr\u00fc\u00dfe") },
        { "Gr\xc3\xbc", "", QString::fromUtf8("Gr\u00fc") },
        { "Gr\xfc\xdf"
          "e",
            "text/plain; charset=ISO-8859-1", QString::fromUtf8("Gr\u00fc\u00dfe") },
        { "Gr\xfc", "text/html; Charset=\"iso-8859-1\"", QString::fromUtf8("Gr\u00fc") },
        { "Gr\xc3\xbc", "text/plain; charset=no-such-set", QString::fromUtf8("Gr\u00fc") },
        { "a\xff"
          "b",
            "text/plain; charset=utf-8",
            QString::fromUtf8("a\ufffd"
                              "b") },
        { "a\xff"
          "b",
            "text/plain",
            QString::fromUtf8("a\ufffd"
                              "b") },
    };
    // The charset parameter is matched in any letter case and inside quotes. An unknown charset
    // falls back to UTF-8, and invalid UTF-8 bytes become U+FFFD.
    for (const auto& c : cases)
        EXPECT_EQ(DecodeReply(c.body, c.contentType), c.text) << c.body.constData();
}

TEST(MachineGuid, EmptyWithoutAnIdAndRaisingOnAnUnusableOne)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("machine-id");
    // The id file's path comes from SKERROW_MACHINE_ID_FILE; while nothing exists there, the
    // result is empty.
    qputenv("SKERROW_MACHINE_ID_FILE", QFile::encodeName(path));
    EXPECT_EQ(GetMachineGuid(), "");

    auto write = [&](const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    write("0123456789abcdef0123456789abcdef\n");
    const QString guid = GetMachineGuid();
    // The result has 36 characters, and even with hyphens removed it does not contain the raw id's
    // first 16 digits, so it is derived from the id rather than copied.
    EXPECT_EQ(guid.size(), 36);
    EXPECT_FALSE(QString(guid).remove(QChar(0x2d)).contains("0123456789abcdef"));

    // A file whose content is not a usable id raises, and so does a folder at the path.
    write("uninitialized\n");
    EXPECT_THROW(GetMachineGuid(), std::runtime_error);
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkpath(path));
    EXPECT_THROW(GetMachineGuid(), std::runtime_error);
    qunsetenv("SKERROW_MACHINE_ID_FILE");
}

} // namespace
