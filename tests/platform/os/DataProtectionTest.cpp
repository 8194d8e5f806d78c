/*
 * Checks os::ProtectData, os::UnprotectData and the key file they share. Each test points
 * XDG_CONFIG_HOME at a temporary folder that stands for the user, and may point
 * SKERROW_MACHINE_ID_FILE at a written machine id. A text protected under one user and machine
 * must fail to unprotect once either is switched. The tests round-trip secrets, check the key
 * file's size and modes, and expect refusal for damaged texts and for key files that are loose,
 * linked, short or owned by another uid.
 */
#include "platform/os/DataProtection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Each test is one user with a fresh per-user folder; "another user" is another folder.
class DataProtectionTest : public ::testing::Test
{
protected:
    void SetUp() override { useUser(user); }
    // Both variables are process-wide, so they are cleared after each test; otherwise the next
    // test would read a folder its QTemporaryDir has already removed.
    void TearDown() override
    {
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("SKERROW_MACHINE_ID_FILE");
    }

    // Switching this variable is how a test switches user; KeyFileIsOwnerOnly expects the key path
    // to lie inside the chosen folder.
    static void useUser(const QTemporaryDir& home) { qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path())); }

    // Truncate lets a later call replace the id instead of appending to it; the trailing newline
    // matches a well-formed case in MachineIdTest.
    void useMachine(const QByteArray& id)
    {
        QFile f(machineDir.filePath("machine-id"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(id + "\n");
        f.close();
        qputenv("SKERROW_MACHINE_ID_FILE", QFile::encodeName(f.fileName()));
    }

    static mode_t modeOf(const QString& path)
    {
        struct stat st {
        };
        EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
        // lstat rather than stat, so a link reports its own mode; masking with 07777 drops the
        // file-type bits, so the result compares directly with 0600 or 0700.
        return st.st_mode & 07777;
    }

    QTemporaryDir user;
    QTemporaryDir otherUser;
    QTemporaryDir machineDir;
};

TEST_F(DataProtectionTest, RoundTripsAsOneSafeLine)
{
    // The cases are a single byte, the separators and line ends the character check forbids,
    // embedded NUL and 0xff bytes, and a 3000-byte secret.
    const QByteArray secrets[] = { "p", "pass word|with=all\r\n", QByteArray("\0\x01\xff", 3), QByteArray(3000, 'x') };
    for (const QByteArray& secret : secrets) {
        const QString text = os::ProtectData(secret);
        EXPECT_TRUE(text.startsWith(os::ProtectedDataMarker));
        EXPECT_TRUE(os::IsProtectedData(text));
        // Every character must be printable ASCII other than space, '|' and '=', so the whole text
        // fits on one line with no separator characters.
        for (QChar c : text)
            ASSERT_TRUE(c.unicode() > 32 && c.unicode() < 127 && c != '|' && c != '=') << text.toStdString();
        EXPECT_EQ(os::UnprotectData(text), secret);
    }
    // A fresh nonce each time: equal secrets do not give equal texts.
    EXPECT_NE(os::ProtectData("same"), os::ProtectData("same"));
}

TEST_F(DataProtectionTest, KeyFileIsOwnerOnly)
{
    os::ProtectData("x");
    const QString key = os::DataProtectionKeyPath();
    EXPECT_TRUE(key.startsWith(user.path() + "/"));
    // The key is expected to be exactly 32 bytes; the 5-byte file in UnsafeKeyFilesAreRefused is
    // refused as damaged.
    EXPECT_EQ(QFileInfo(key).size(), 32);
    EXPECT_EQ(modeOf(key), 0600u);
    EXPECT_EQ(modeOf(QFileInfo(key).absolutePath()), 0700u);
    // No temporary key file stays behind.
    EXPECT_EQ(QDir(QFileInfo(key).absolutePath()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(DataProtectionTest, AnotherUserOrMachineCannotTurnItBack)
{
    useMachine("0123456789abcdef0123456789abcdef");
    const QString text = os::ProtectData("secret");
    ASSERT_EQ(os::UnprotectData(text), QByteArray("secret"));

    // Same user folder and key file, only the machine id differs, and the text no longer opens.
    useMachine("fedcba9876543210fedcba9876543210");
    EXPECT_EQ(os::UnprotectData(text), std::nullopt);

    useMachine("0123456789abcdef0123456789abcdef");
    // The machine id is restored first, so only the user differs in this check.
    useUser(otherUser);
    EXPECT_EQ(os::UnprotectData(text), std::nullopt);
    // Reading never creates a key for the other user.
    EXPECT_FALSE(QFileInfo::exists(os::DataProtectionKeyPath()));
}

TEST_F(DataProtectionTest, DamagedOrForeignTextsAreRefused)
{
    const QString good = os::ProtectData("secret");
    QString flipped = good;
    // Five characters from the end lies past the marker at the start; choosing 'B' for an 'A' and
    // 'A' otherwise guarantees the character changes.
    const qsizetype mid = flipped.size() - 5;
    flipped[mid] = flipped[mid] == 'A' ? 'B' : 'A';
    const QString marker = os::ProtectedDataMarker;
    // The cases include marker-prefixed texts with invalid or too-short payloads, one flipped
    // character, one character dropped or added, and leading or trailing spaces, which must not be
    // trimmed away.
    const QString texts[] = {
        "plain password",
        "",
        marker,
        marker + "!!!!",
        marker + "AAAA",
        flipped,
        good.left(good.size() - 1),
        good + "A",
        good + " ",
        " " + good,
    };
    for (const QString& t : texts)
        EXPECT_EQ(os::UnprotectData(t), std::nullopt) << t.toStdString();
    EXPECT_FALSE(os::IsProtectedData("plain password"));
}

TEST_F(DataProtectionTest, UnsafeKeyFilesAreRefused)
{
    const QString text = os::ProtectData("secret");
    const QByteArray key = QFile::encodeName(os::DataProtectionKeyPath());

    // Group and other read bits make both protecting and unprotecting fail, and restoring 0600
    // makes the same key work again, so the mode alone caused the refusal.
    ASSERT_EQ(::chmod(key.constData(), 0644), 0);
    EXPECT_THROW(os::ProtectData("x"), os::EDataProtection);
    EXPECT_EQ(os::UnprotectData(text), std::nullopt);
    ASSERT_EQ(::chmod(key.constData(), 0600), 0);
    EXPECT_EQ(os::UnprotectData(text), QByteArray("secret"));

    // A key file that is a link to another file is not followed.
    const QByteArray moved = key + ".real";
    // The real key is moved aside and a link put in its place, so the content is still good and
    // only the link itself can cause the refusal.
    ASSERT_EQ(::rename(key.constData(), moved.constData()), 0);
    ASSERT_EQ(::symlink(moved.constData(), key.constData()), 0);
    EXPECT_THROW(os::ProtectData("x"), os::EDataProtection);
    EXPECT_EQ(os::UnprotectData(text), std::nullopt);
    ASSERT_EQ(::unlink(key.constData()), 0);

    QFile shortKey(QFile::decodeName(key));
    ASSERT_TRUE(shortKey.open(QIODevice::WriteOnly));
    shortKey.write("short");
    shortKey.close();
    // The mode is 0600, so only the 5-byte size can be the reason for the refusal, and the message
    // must say "damaged".
    ASSERT_EQ(::chmod(key.constData(), 0600), 0);
    try {
        os::ProtectData("x");
        ADD_FAILURE() << "a damaged key file was used";
    } catch (const os::EDataProtection& e) {
        EXPECT_NE(std::string(e.what()).find("damaged"), std::string::npos) << e.what();
    }
}

TEST_F(DataProtectionTest, KeyFileOfAnotherOwnerIsRefused)
{
    // Changing a file's owner needs root, so other runs skip.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the key file to another user";
    os::ProtectData("x");
    // The mode stays 0600, so ownership alone is what this check tests.
    ASSERT_EQ(::chown(QFile::encodeName(os::DataProtectionKeyPath()).constData(), 65534, 65534), 0);
    EXPECT_THROW(os::ProtectData("x"), os::EDataProtection);
}

} // namespace
