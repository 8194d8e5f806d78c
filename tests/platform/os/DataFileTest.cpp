// The stored-file layer on real files: replacing, refusing, failing like a full disk,
// bounded reading and the removal of stale temporaries.

#include "platform/os/DataFile.h"
#include "tests/support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include <cerrno>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

class DataFileTest : public ::testing::Test
{
protected:
    void TearDown() override { os::SetWriteCallForTests(nullptr); }

    QString Path(const char* name) const { return Dir.path() + "/" + name; }
    static void Write(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    static QByteArray Read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    static mode_t ModeOf(const QString& path)
    {
        struct stat st {
        };
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        return st.st_mode & 07777;
    }
    QStringList Entries() const
    {
        return QDir(Dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    // The error text of a call that must fail.
    template <class F> static std::string ErrorOf(F call)
    {
        try {
            call();
        } catch (const os::EFileError& e) {
            return e.what();
        }
        return "<no error>";
    }

    QTemporaryDir Dir;
};

TEST_F(DataFileTest, ReplacesWholeWithTheRightModeAndLeavesNoTemporary)
{
    const QString file = Path("list.txt");
    os::ReplaceFile(file, "first", os::TFileAccess::OwnerOnly);
    EXPECT_EQ(Read(file), "first");
    EXPECT_EQ(ModeOf(file), 0600u);
    ::chmod(QFile::encodeName(file).constData(), 0644);
    os::ReplaceFile(file, QByteArray(100000, 'x'), os::TFileAccess::OwnerOnly);
    EXPECT_EQ(Read(file), QByteArray(100000, 'x'));
    EXPECT_EQ(ModeOf(file), 0600u) << "a file with secrets is always private";

    const QString shared = Path("settings.ini");
    const mode_t mask = ::umask(022);
    os::ReplaceFile(shared, "a", os::TFileAccess::Shared);
    EXPECT_EQ(ModeOf(shared), 0644u);
    ::chmod(QFile::encodeName(shared).constData(), 0640);
    os::ReplaceFile(shared, "", os::TFileAccess::Shared);
    ::umask(mask);
    EXPECT_EQ(ModeOf(shared), 0640u) << "the user's own mode is kept";
    EXPECT_EQ(Read(shared), "");
    EXPECT_EQ(Entries(), QStringList({ "list.txt", "settings.ini" }));
}

TEST_F(DataFileTest, AFailingWriteKeepsTheOldFile)
{
    const QString file = Path("settings.ini");
    Write(file, "old content");
    // The first write takes part of the bytes, the next one finds the disk full.
    int calls = 0;
    os::SetWriteCallForTests([&calls](int fd, const void* data, size_t size) -> ssize_t {
        if (++calls == 1)
            return ::write(fd, data, size / 2);
        errno = ENOSPC;
        return -1;
    });
    EXPECT_EQ(ErrorOf([&] { os::ReplaceFile(file, QByteArray(5000, 'n'), os::TFileAccess::Shared); }),
        "Cannot write file \"" + file.toStdString() + "\". No space left on device");
    EXPECT_EQ(calls, 2);
    // A write that takes nothing is a full disk too, not an endless loop.
    os::SetWriteCallForTests([](int, const void*, size_t) -> ssize_t { return 0; });
    EXPECT_THROW(os::ReplaceFile(file, "new", os::TFileAccess::Shared), os::EFileError);
    os::SetWriteCallForTests(nullptr);
    EXPECT_EQ(Read(file), "old content");
    EXPECT_EQ(Entries(), QStringList({ "settings.ini" }));
}

// The kernel refuses to let a file grow past RLIMIT_FSIZE, as a full disk does.
TEST_F(DataFileTest, AFileSizeLimitOfTheSystemKeepsTheOldFile)
{
    const QString file = Path("settings.ini");
    Write(file, "old content");
    auto limit = std::make_unique<testenv::TFileSizeLimit>(4096);
    ASSERT_TRUE(limit->Active());
    const std::string error = ErrorOf([&] { os::ReplaceFile(file, QByteArray(10000, 'n'), os::TFileAccess::Shared); });
    limit.reset();
    EXPECT_EQ(error, "Cannot write file \"" + file.toStdString() + "\". File too large");
    EXPECT_EQ(Read(file), "old content");
    EXPECT_EQ(Entries(), QStringList({ "settings.ini" }));
}

// A real full file system: a small tmpfs in a private mount namespace of a child
// process. Skipped where mounting is not allowed.
TEST_F(DataFileTest, AFullFileSystemKeepsTheOldFile)
{
    const QByteArray mountPoint = QFile::encodeName(Dir.path());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount("skerrow-test", mountPoint.constData(), "tmpfs", 0, "size=64k") != 0)
            ::_exit(77);
        const QString file = QFile::decodeName(mountPoint) + "/settings.ini";
        QFile old(file);
        if (!old.open(QIODevice::WriteOnly) || old.write("old content") != 11 || !old.flush())
            ::_exit(2);
        old.close();
        bool failed = false;
        try {
            os::ReplaceFile(file, QByteArray(200 * 1024, 'n'), os::TFileAccess::Shared);
        } catch (const os::EFileError& e) {
            failed = e.Code() == ENOSPC;
        }
        const bool kept = Read(file) == "old content";
        const bool clean = QDir(QFile::decodeName(mountPoint)).entryList(QDir::Files | QDir::Hidden).size() == 1;
        ::_exit(failed && kept && clean ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not refused as a full disk, old file lost or temporary left";
}

TEST_F(DataFileTest, RefusesWhatIsNotAWritableRegularFile)
{
    const QString readOnly = Path("list.txt");
    Write(readOnly, "cameras");
    ::chmod(QFile::encodeName(readOnly).constData(), 0444);
    EXPECT_EQ(ErrorOf([&] { os::ReplaceFile(readOnly, "", os::TFileAccess::OwnerOnly); }),
        "Cannot write file \"" + readOnly.toStdString() + "\". Permission denied");
    EXPECT_EQ(Read(readOnly), "cameras");

    const QString folder = Path("folder");
    QDir(Dir.path()).mkdir("folder");
    EXPECT_EQ(ErrorOf([&] { os::ReplaceFile(folder, "", os::TFileAccess::Shared); }),
        "Cannot write file \"" + folder.toStdString() + "\". Is a directory");
    const QString fifo = Path("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(ErrorOf([&] { os::ReplaceFile(fifo, "", os::TFileAccess::Shared); }),
        "Cannot write file \"" + fifo.toStdString() + "\". It is not a regular file.");
    struct stat st {
    };
    EXPECT_TRUE(::lstat(QFile::encodeName(fifo).constData(), &st) == 0 && S_ISFIFO(st.st_mode));

    const QString missing = Path("missing/shot.jpg");
    EXPECT_EQ(ErrorOf([&] { os::ReplaceFile(missing, "", os::TFileAccess::Shared); }),
        "Cannot create file \"" + missing.toStdString() + "\". No such file or directory");
    EXPECT_EQ(Entries(), QStringList({ "fifo", "folder", "list.txt" }));
}

TEST_F(DataFileTest, ALinkIsFollowedToTheFileItNames)
{
    const QString target = Path("real.ini");
    Write(target, "old");
    const QString link = Path("settings.ini");
    ASSERT_TRUE(QFile::link(target, link));
    os::ReplaceFile(link, "new", os::TFileAccess::Shared);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(Read(target), "new");

    ASSERT_TRUE(QFile::link("/dev/zero", Path("zero")));
    EXPECT_THROW(os::ReplaceFile(Path("zero"), "x", os::TFileAccess::Shared), os::EFileError);
}

TEST_F(DataFileTest, CreateFileOnceNeverReplaces)
{
    const QString key = Path("data-protection.key");
    EXPECT_TRUE(os::CreateFileOnce(key, "first", os::TFileAccess::OwnerOnly));
    EXPECT_FALSE(os::CreateFileOnce(key, "second", os::TFileAccess::OwnerOnly));
    EXPECT_EQ(Read(key), "first");
    EXPECT_EQ(ModeOf(key), 0600u);
    EXPECT_EQ(Entries(), QStringList({ "data-protection.key" }));
}

TEST_F(DataFileTest, ReadsOnlyRegularFilesWithinTheBound)
{
    const QString file = Path("list.txt");
    Write(file, "12345678");
    EXPECT_EQ(os::ReadDataFile(file, 8), "12345678");
    EXPECT_EQ(ErrorOf([&] { os::ReadDataFile(file, 7); }),
        "Cannot read file \"" + file.toStdString() + "\". The file is too large.");

    try {
        os::ReadDataFile(Path("none"));
        ADD_FAILURE() << "no error for a missing file";
    } catch (const os::EFileError& e) {
        EXPECT_EQ(e.Code(), ENOENT);
    }
    // A FIFO with no writer would block a plain open for ever.
    const QString fifo = Path("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(ErrorOf([&] { os::ReadDataFile(fifo); }),
        "Cannot read file \"" + fifo.toStdString() + "\". It is not a regular file.");
    ASSERT_TRUE(QFile::link("/dev/zero", Path("zero")));
    EXPECT_THROW(os::ReadDataFile(Path("zero")), os::EFileError);
    EXPECT_THROW(os::ReadDataFile(Dir.path()), os::EFileError);
    // A regular file that reports no size but has content.
    if (QFileInfo::exists("/proc/self/status")) {
        EXPECT_FALSE(os::ReadDataFile("/proc/self/status").isEmpty());
    }
}

TEST_F(DataFileTest, StaleTemporariesOfEndedProcessesAreRemoved)
{
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ASSERT_GT(ended, 0);
    ::waitpid(ended, nullptr, 0);
    const QString dead = QString::number(ended);
    const QString alive = QString::number(::getppid());
    const QStringList stale
        = { ".list.txt.skerrow-" + dead + "-Ab3xYz.tmp", ".20240131_235959_007.jpg.skerrow-" + dead + "-000000.tmp" };
    const QStringList kept = { ".settings.ini.skerrow-" + alive + "-Ab3xYz.tmp", "list.txt.XXXXXX", "list.txt.backup",
        ".list.txt.skerrow-" + dead + "-Ab3xY.tmp", "settings.ini" };
    for (const QString& name : stale + kept)
        Write(Path(name.toUtf8().constData()), "x");
    QDir(Dir.path()).mkdir(".d.skerrow-" + dead + "-ABCDEF.tmp");
    for (const QString& name : stale)
        EXPECT_TRUE(os::IsTemporaryName(name)) << name.toStdString();

    os::RemoveStaleTemporaries(Dir.path());
    QStringList expected = kept;
    expected << ".d.skerrow-" + dead + "-ABCDEF.tmp";
    expected.sort();
    QStringList left = Entries();
    left.sort();
    EXPECT_EQ(left, expected);
    os::RemoveStaleTemporaries(Path("missing"));
}

TEST_F(DataFileTest, AWriterKilledHalfWayLeavesTheOldFileAndATemporaryTheNextStartRemoves)
{
    const QString file = Path("list.txt");
    Write(file, "old cameras");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        os::SetWriteCallForTests([](int fd, const void* data, size_t size) -> ssize_t {
            [[maybe_unused]] const ssize_t half = ::write(fd, data, size / 2);
            ::kill(::getpid(), SIGKILL);
            return -1;
        });
        os::ReplaceFile(file, QByteArray(1000, 'n'), os::TFileAccess::OwnerOnly);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(Read(file), "old cameras");
    const QStringList left = Entries();
    ASSERT_EQ(left.size(), 2);
    EXPECT_TRUE(os::IsTemporaryName(left[0])) << left[0].toStdString();

    os::RemoveStaleTemporaries(Dir.path());
    EXPECT_EQ(Entries(), QStringList({ "list.txt" }));
}

} // namespace
