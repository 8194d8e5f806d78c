/*
 * Checks that os::MachineId and os::MachineGuid read the file named by SKERROW_MACHINE_ID_FILE and
 * return empty unless it holds 32 hex digits, in either case, with an optional trailing newline
 * and not all zeros. The GUID must have the version-4 UUID layout, be the same on every call,
 * change with the id and not simply show the raw id.
 */
#include "platform/os/MachineId.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

class MachineIdTest : public ::testing::Test
{
protected:
    // Only the variable is cleared; the folder is removed with dir.
    void TearDown() override { qunsetenv("SKERROW_MACHINE_ID_FILE"); }

    void useId(const QByteArray& content)
    {
        const QString path = dir.filePath("machine-id");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        f.close();
        qputenv("SKERROW_MACHINE_ID_FILE", QFile::encodeName(path));
    }

    QTemporaryDir dir;
};

TEST_F(MachineIdTest, ReadsOnlyWellFormedIds)
{
    const struct {
        QByteArray content;
        bool valid;
    } cases[] = {
        { "0123456789abcdef0123456789abcdef\n", true },
        { "0123456789ABCDEF0123456789ABCDEF", true },
        { "uninitialized\n", false },
        { "00000000000000000000000000000000\n", false },
        { "0123456789abcdef0123456789abcde\n", false },
        { "0123456789abcdef0123456789abcdef0\n", false },
        { "0123456789abcdef0123456789abcdeg\n", false },
        { "", false },
    };
    for (const auto& c : cases) {
        useId(c.content);
        // 16 bytes for a valid id shows that MachineId returns the decoded bytes, not the
        // 32-character text.
        EXPECT_EQ(os::MachineId().size(), c.valid ? 16 : 0) << c.content.constData();
        EXPECT_EQ(os::MachineGuid().isEmpty(), !c.valid) << c.content.constData();
    }
}

TEST_F(MachineIdTest, GuidIsStablePerMachineAndNotTheRawId)
{
    useId("0123456789abcdef0123456789abcdef\n");
    const QString first = os::MachineGuid();
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
                    .match(first)
                    .hasMatch())
        << first.toStdString();
    EXPECT_EQ(os::MachineGuid(), first);
    // Comparing the undashed GUID with the id's first 16 hex digits shows the GUID is derived from
    // the id, not copied from it.
    EXPECT_FALSE(QString(first).remove('-').startsWith("0123456789abcdef"));

    useId("fedcba9876543210fedcba9876543210\n");
    EXPECT_NE(os::MachineGuid(), first);
}

TEST_F(MachineIdTest, MissingFileGivesNoId)
{
    // A path inside dir that is never written.
    qputenv("SKERROW_MACHINE_ID_FILE", QFile::encodeName(dir.filePath("absent")));
    EXPECT_TRUE(os::MachineId().isEmpty());
    EXPECT_TRUE(os::MachineGuid().isEmpty());
}

} // namespace
