/*
 * Checks how a folder is judged writable and how the data folder is chosen. The probe writes a
 * file named chk.tmp in the folder and removes it again. A chk.tmp that is already there counts as
 * not writable. When the program folder fails the probe, ChooseDataFolder falls back to a per-user
 * folder below the config root and creates it.
 */
#include "app/DataFolder.h"

#include "tests/support/TestFolders.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace
{

TEST(IsDirectoryWritableTest, ProbesWithChkTmpAndRemovesIt)
{
    QTemporaryDir dir;
    // A trailing slash gives the same answer, the probe leaves no chk.tmp behind, and a folder
    // that does not exist is never writable.
    EXPECT_TRUE(IsDirectoryWritable(dir.path()));
    EXPECT_TRUE(IsDirectoryWritable(dir.path() + "/"));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/chk.tmp"));
    EXPECT_FALSE(IsDirectoryWritable(dir.path() + "/missing"));
}

TEST(IsDirectoryWritableTest, ExistingChkTmpMeansNotWritableAndIsKept)
{
    QTemporaryDir dir;
    // A chk.tmp that is already there makes the probe fail, and its bytes are left untouched
    // rather than overwritten or removed.
    testenv::TFolders::Write(dir.path() + "/chk.tmp", "mine");
    EXPECT_FALSE(IsDirectoryWritable(dir.path()));
    EXPECT_EQ(testenv::TFolders::Read(dir.path() + "/chk.tmp"), "mine");

    // A link of that name is not followed: its target stays uncreated.
    QFile::remove(dir.path() + "/chk.tmp");
    // QFile::link takes the target first and the link name second, so chk.tmp becomes a dangling
    // link to a "target" that does not exist.
    QFile::link(dir.path() + "/target", dir.path() + "/chk.tmp");
    EXPECT_FALSE(IsDirectoryWritable(dir.path()));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/target"));
}

TEST(ChooseDataFolderTest, ProgramFolderWhenWritableElseBothPerUserLevels)
{
    testenv::TFolders folders;
    // The program folder wins while it passes the probe, and the result always ends in a slash.
    EXPECT_EQ(ChooseDataFolder("Quelbar", "Skerrow"), folders.Program() + "/");

    // Planting chk.tmp makes the program folder fail the probe, so the per-user path is returned
    // and created on disk.
    testenv::TFolders::Write(folders.Program() + "/chk.tmp", "");
    EXPECT_EQ(ChooseDataFolder("Quelbar", "Skerrow"), folders.Config() + "/Quelbar/Skerrow/");
    EXPECT_TRUE(QFileInfo(folders.Config() + "/Quelbar/Skerrow").isDir());
}

TEST(ChooseDataFolderTest, CreatesAMissingPerUserRoot)
{
    testenv::TFolders folders;
    testenv::TFolders::Write(folders.Program() + "/chk.tmp", "");
    const QString root = folders.Config() + "/fresh";
    // XDG_CONFIG_HOME moves the per-user root to a folder that does not exist yet, so the whole
    // chain fresh/Quelbar/Skerrow must be created.
    setenv("XDG_CONFIG_HOME", root.toLocal8Bit().constData(), 1);
    EXPECT_EQ(ChooseDataFolder("Quelbar", "Skerrow"), root + "/Quelbar/Skerrow/");
    EXPECT_TRUE(QFileInfo(root + "/Quelbar/Skerrow").isDir());
}

} // namespace
