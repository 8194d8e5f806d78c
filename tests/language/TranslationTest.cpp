#include "language/translation.h"

#include "language/LanguageFile.h"
#include "tests/support/BytesRead.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace
{

// A program folder of its own with a "Languages" folder built by each test, and the
// user's interface language German (Germany), 1031.
class Translation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(program.isValid());
        qputenv("SKERROW_PROGRAM_DIR", QFile::encodeName(program.path()));
        for (const char* v : { "LANGUAGE", "LC_ALL", "LC_MESSAGES" })
            unsetenv(v);
        setenv("LANG", "de_DE.UTF-8", 1);
    }
    QString languages() const { return program.path() + "/Languages"; }
    void write(const QString& name, const QByteArray& bytes)
    {
        QDir().mkpath(languages());
        QFile f(languages() + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // German and French language files and a code table.
    void standardFolder(const QByteArray& table)
    {
        write("German.lang.txt", "{Yes}Ja\r\n{No}Nein\r\n{Confirmation}Bestätigung\r\n");
        write("French.lang.txt", "{Yes}Oui\n{No}Non\n");
        write("LanguageCodes.csv", table);
    }
    static bool loaded() { return !LanguageFilePath.isEmpty(); }

    QTemporaryDir program;
};

TEST_F(Translation, WithoutALanguagesFolderEveryKeyComesBack)
{
    LoadLanguage("");
    EXPECT_EQ(LanguagesDir, program.path() + "/Languages");
    EXPECT_TRUE(LanguageFileList.isEmpty());
    EXPECT_FALSE(loaded());
    EXPECT_TRUE(LanguageName.isEmpty());
    EXPECT_EQ(TranslateText("Yes"), "Yes");
    EXPECT_EQ(TranslateText(""), "");
}

// "*lang.txt" in any letter case, files only (hidden ones too); the language name is
// what stands before ".lang.txt" in exactly that case.
TEST_F(Translation, ListsLanguageFilesAndNamesTheirLanguages)
{
    for (const char* name : { "German.lang.txt", "French.LANG.TXT", "Dutchlang.txt", "lang.txt", ".Hidden.lang.txt",
             "notes.txt", "Spanish.lang.txt.bak", "Italian.lang.tx" })
        write(name, "{Yes}x\n");
    ASSERT_TRUE(QDir(languages()).mkdir("Folder.lang.txt"));
    LoadLanguage("");
    QStringList listed = LanguageFileList;
    listed.sort();
    EXPECT_EQ(listed,
        (QStringList { ".Hidden.lang.txt", "Dutchlang.txt", "French.LANG.TXT", "German.lang.txt", "lang.txt" }));

    const struct {
        const char* file;
        const char* language;
    } names[] = { { "German.lang.txt", "German" }, { "French.LANG.TXT", "" }, { "Dutchlang.txt", "" },
        { "a.lang.txt.lang.txt", "a" }, { ".lang.txt", "" } };
    for (const auto& n : names)
        EXPECT_EQ(LanguageNameOfFile(n.file), n.language) << n.file;
}

// The user's identifier picks the file through the table; the table's file name is
// matched against the listing ignoring the case of A to Z, and the listing's spelling wins.
TEST_F(Translation, TheUsersLanguagePicksTheFile)
{
    standardFolder("2055,French.lang.txt\r\n \t1031 , gERMAN.LANG.txt \t\r\n");
    LoadLanguage("");
    EXPECT_EQ(LanguageName, "German");
    EXPECT_EQ(LanguageFilePath, languages() + "/German.lang.txt");
    EXPECT_EQ(LanguageStrings.size(), 3);
    EXPECT_EQ(TranslateText("Confirmation"), "Bestätigung");
    EXPECT_EQ(TranslateText("Restart Application?"), "Restart Application?");

    setenv("LANG", "de_CH.UTF-8", 1);
    LoadLanguage("");
    EXPECT_EQ(LanguageName, "French") << "every regional variant has its own line";
    setenv("LANG", "de_AT.UTF-8", 1);
    LoadLanguage("   ");
    EXPECT_FALSE(loaded()) << "no fallback to the primary language";
}

TEST_F(Translation, CodeTableRules)
{
    const struct {
        const char* table;
        const char* language; // nullptr: no language
    } cases[] = {
        { "01031,German.lang.txt\n", nullptr },
        { "0x407,German.lang.txt\n$407,German.lang.txt\n", nullptr },
        { "1031,Missing.lang.txt\n1031,German.lang.txt\n", nullptr },
        { "1031 German.lang.txt\n1031,German.lang.txt\n", "German" },
        { "1031,German.lang.txt,\n", nullptr },
        { "1031,Ger,man.lang.txt\n", "Ger,man" },
        { "1031,über.lang.txt\n", nullptr },
        { "1031,Über.lang.txt", "Über" },
        { "1031,\n1031,German.lang.txt\n", nullptr },
        { "\xEF\xBB\xBF"
          "1031,German.lang.txt\n",
            "German" },
        { "", nullptr },
    };
    write("German.lang.txt", "{Yes}Ja\n");
    write("Ger,man.lang.txt", "{Yes}Ja\n");
    write("Über.lang.txt", "{Yes}Ja\n");
    for (const auto& c : cases) {
        write("LanguageCodes.csv", c.table);
        LoadLanguage("");
        EXPECT_EQ(loaded(), c.language != nullptr) << c.table;
        if (c.language) {
            EXPECT_EQ(LanguageName, QString::fromUtf8(c.language)) << c.table;
        }
    }
}

TEST_F(Translation, CodeTableEncodings)
{
    write("German.lang.txt", "{Yes}Ja\n");
    const QString line = "1031,German.lang.txt\r\n";
    QByteArray le("\xFF\xFE", 2);
    QByteArray be("\xFE\xFF", 2);
    for (QChar c : line) {
        const char16_t u = c.unicode();
        le.append(char(u & 0xFF)).append(char(u >> 8));
        be.append(char(u >> 8)).append(char(u & 0xFF));
    }
    for (const QByteArray& table : { le, be }) {
        write("LanguageCodes.csv", table);
        LoadLanguage("");
        EXPECT_EQ(LanguageName, "German");
    }
    // A table that cannot be read counts as empty.
    QFile::remove(languages() + "/LanguageCodes.csv");
    ASSERT_TRUE(QDir(languages()).mkdir("LanguageCodes.csv"));
    EXPECT_NO_THROW(LoadLanguage(""));
    EXPECT_FALSE(loaded());
}

// A given name is a file of the folder, used as it is; a missing one leaves no language.
TEST_F(Translation, AGivenNameNeedsNoTable)
{
    standardFolder("");
    LoadLanguage("French.lang.txt");
    EXPECT_EQ(LanguageName, "French");
    EXPECT_EQ(TranslateText("No"), "Non");
    LoadLanguage("Missing.lang.txt");
    EXPECT_FALSE(loaded());
    EXPECT_EQ(TranslateText("No"), "No");
}

TEST_F(Translation, LookupRules)
{
    write("German.lang.txt",
        "\xEF\xBB\xBF{Yes}Ja\r\n"
        "{Yes}Jawohl\r\n"
        " {No}Nein\n"
        "{no}nein\n"
        "{OK}\r"
        "{Send}Senden   \n"
        "{Info}a {b} c\n"
        "# {Copy}Kopieren\n"
        "{INFO:Translated By}Anna, Bert\n"
        "{Select All}Alles auswählen");
    write("LanguageCodes.csv", "1031,German.lang.txt");
    LoadLanguage("");
    ASSERT_TRUE(loaded());
    const struct {
        const char* key;
        const char* translated;
        const char* lookedUp;
    } cases[] = {
        { "Yes", "Ja", "Ja" }, // the byte-order mark is skipped; the first line wins
        { "No", "No", "No" }, // nothing may stand before the brace
        { "no", "nein", "nein" }, // keys are case-sensitive
        { "OK", "OK", "" }, // an empty entry
        { "Send", "Senden   ", "Senden   " }, // trailing blanks belong to the text
        { "Info", "a {b} c", "a {b} c" }, // everything after the first closing brace
        { "Copy", "Copy", "Copy" }, // other lines are comments
        { "INFO:Translated By", "Anna, Bert", "Anna, Bert" },
        { "Select All", "Alles auswählen", "Alles auswählen" }, // the last line needs no line break
        { "Yes}Ja", "Yes}Ja", "Yes}Ja" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TranslateText(c.key), QString::fromUtf8(c.translated)) << c.key;
        EXPECT_EQ(LookupTranslation(c.key, LanguageStrings), QString::fromUtf8(c.lookedUp)) << c.key;
    }
    EXPECT_EQ(LookupTranslation("Yes", {}), "Yes");
}

// A chosen file that is not UTF-8 raises after the language is named, and every lookup
// then gives its key.
TEST_F(Translation, AFileThatIsNotUtf8Raises)
{
    write("LanguageCodes.csv", "1031,German.lang.txt");
    const QByteArray bad[] = {
        "{Yes}J\xE4\n", // Latin-1
        "{Yes}\xC3\x28\n", // a broken sequence
        "{Yes}\xC0\xAF\n", // overlong
        "{Yes}\xED\xA0\x80\n", // a surrogate
        "{Yes}Ja\xE2\x82", // cut off at the end
        QByteArray("\xFF\xFE{\0Y\0", 6), // UTF-16
    };
    for (const QByteArray& bytes : bad) {
        write("German.lang.txt", bytes);
        EXPECT_THROW(LoadLanguage(""), std::runtime_error) << bytes.toHex().toStdString();
        EXPECT_EQ(LanguageName, "German");
        EXPECT_EQ(LanguageFilePath, languages() + "/German.lang.txt");
        EXPECT_TRUE(LanguageStrings.isEmpty());
        EXPECT_EQ(TranslateText("Yes"), "Yes");
    }
}

// Reading the process's own memory from address 0 fails even for root.
TEST_F(Translation, AFileThatCannotBeReadRaises)
{
    write("LanguageCodes.csv", "1031,German.lang.txt");
    ASSERT_TRUE(QFile::link("/proc/self/mem", languages() + "/German.lang.txt"));
    EXPECT_THROW(LoadLanguage(""), std::runtime_error);
    EXPECT_EQ(LanguageName, "German");
    EXPECT_TRUE(LanguageStrings.isEmpty());
    EXPECT_EQ(TranslateText("Yes"), "Yes");
}

// A language file or table over the bound is refused without being read; one at the
// bound is read. The big files are sparse, so they cost no disk.
TEST_F(Translation, FilesOverTheBoundAreRefusedUnread)
{
    const QString german = languages() + "/German.lang.txt";
    write("LanguageCodes.csv", "1031,German.lang.txt\r\n");
    write("German.lang.txt", "{Yes}Ja\n");
    ASSERT_EQ(::truncate(QFile::encodeName(german).constData(), LanguageFileLimit), 0);
    LoadLanguage("");
    EXPECT_EQ(TranslateText("Yes"), "Ja") << "a file at the bound is read";

    ASSERT_EQ(::truncate(QFile::encodeName(german).constData(), 8 * 1024 * 1024), 0);
    const qint64 before = testenv::BytesRead();
    ASSERT_GE(before, 0);
    EXPECT_THROW(LoadLanguage(""), std::runtime_error);
    EXPECT_THROW(ReadLanguageFile(german), std::runtime_error);
    EXPECT_LT(testenv::BytesRead() - before, LanguageFileLimit) << "the big file was read";
    EXPECT_EQ(LanguageName, "German");
    EXPECT_TRUE(LanguageStrings.isEmpty());
    EXPECT_EQ(TranslateText("Yes"), "Yes");

    // A table over the bound counts as empty: no language.
    write("German.lang.txt", "{Yes}Ja\n");
    write("LanguageCodes.csv", "1031,German.lang.txt\r\n" + QByteArray(LanguageFileLimit, '\n'));
    LoadLanguage("");
    EXPECT_FALSE(loaded());
}

} // namespace
