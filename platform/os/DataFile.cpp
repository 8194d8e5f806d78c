#include "platform/os/DataFile.h"

#include "platform/os/FileHandle.h"
#include "platform/os/OSError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace os
{

namespace
{

TWriteCall& writeCall()
{
    static TWriteCall call;
    return call;
}

ssize_t writeOnce(int fd, const void* data, size_t size)
{
    return writeCall() ? writeCall()(fd, data, size) : ::write(fd, data, size);
}

std::string reason(int code)
{
    return QString::fromLocal8Bit(SysErrorText(code)).toStdString();
}

[[noreturn]] void fail(const char* verb, const QString& path, int code, const std::string& why = {})
{
    throw EFileError(
        "Cannot " + std::string(verb) + " file \"" + path.toStdString() + "\". " + (why.empty() ? reason(code) : why),
        code);
}

const std::string notRegular = "It is not a regular file.";

// ".<name>.skerrow-<pid>-<six letters>.tmp": hidden, and the process that wrote it can be told.
const QRegularExpression& temporaryPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^\\..+\\.skerrow-([0-9]{1,10})-[A-Za-z0-9]{6}\\.tmp$"));
    return pattern;
}

QByteArray temporaryName(const QByteArray& target)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 random { std::random_device {}() };
    std::uniform_int_distribution<int> pick(0, int(sizeof letters) - 2);
    const qsizetype slash = target.lastIndexOf('/');
    QByteArray name = target.left(slash + 1) + '.' + target.mid(slash + 1) + ".skerrow-"
        + QByteArray::number(qint64(::getpid())) + '-';
    for (int i = 0; i < 6; ++i)
        name += letters[pick(random)];
    return name + ".tmp";
}

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    size_t left = size_t(bytes.size());
    while (left > 0) {
        const ssize_t n = writeOnce(fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that takes nothing would loop for ever: the disk is full.
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        data += n;
        left -= size_t(n);
    }
    return true;
}

// Whether this user may write the file. The superuser may write anything, but a file
// without any write bit was made read-only on purpose and is kept for it too.
bool mayWrite(const QByteArray& target, const struct stat& st)
{
    if (::geteuid() == 0)
        return (st.st_mode & 0222) != 0;
    return ::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) == 0;
}

// The file a write goes to: a link is followed to the file it names.
QByteArray resolvedTarget(const QString& path)
{
    QByteArray name = QFile::encodeName(path);
    struct stat st {
    };
    if (::lstat(name.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char real[PATH_MAX];
        if (::realpath(name.constData(), real))
            return QByteArray(real);
    }
    return name;
}

// A temporary file beside the target, removed unless it was moved into place.
class TTemporary
{
public:
    TTemporary(const QString& shown, const QByteArray& target, mode_t mode)
    {
        for (int attempt = 0; attempt < 100 && !FFile.Valid(); ++attempt) {
            FName = temporaryName(target);
            FFile = TFileHandle(::open(FName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
            if (!FFile.Valid() && errno != EEXIST)
                fail("create", shown, errno);
        }
        if (!FFile.Valid())
            fail("create", shown, EEXIST);
    }
    ~TTemporary()
    {
        if (!FName.isEmpty())
            ::unlink(FName.constData());
    }
    TTemporary(const TTemporary&) = delete;
    TTemporary& operator=(const TTemporary&) = delete;

    // Writes, syncs and closes; raises on the first failure.
    void Fill(const QString& shown, const QByteArray& bytes, mode_t exactMode, bool setMode)
    {
        if (setMode && ::fchmod(FFile.Get(), exactMode) != 0)
            fail("write", shown, errno);
        if (!writeAll(FFile.Get(), bytes) || ::fsync(FFile.Get()) != 0)
            fail("write", shown, errno);
        if (!FFile.Close())
            fail("write", shown, errno);
    }
    const QByteArray& Name() const { return FName; }
    // The temporary now has the final name; nothing to remove.
    void Placed() { FName.clear(); }

private:
    QByteArray FName;
    TFileHandle FFile;
};

void syncFolderOf(const QByteArray& target)
{
    // Makes the rename itself durable; a failure loses nothing already written.
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target.left(slash);
    TFileHandle dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Valid())
        ::fsync(dir.Get());
}

mode_t createMode(TFileAccess access)
{
    return access == TFileAccess::OwnerOnly ? 0600 : 0666;
}

bool processGone(qint64 pid)
{
    if (pid <= 0 || pid > INT_MAX)
        return true;
    if (pid == ::getpid())
        return true; // nothing of ours is being written while the folder is cleaned
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

} // namespace

QByteArray ReadDataFile(const QString& path, qint64 limit)
{
    // Non-blocking, so opening a FIFO returns at once; the type check below refuses it.
    TFileHandle file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file.Valid())
        fail("open", path, errno);
    struct stat st {
    };
    if (::fstat(file.Get(), &st) != 0)
        fail("read", path, errno);
    if (S_ISDIR(st.st_mode))
        fail("read", path, EISDIR);
    if (!S_ISREG(st.st_mode))
        fail("read", path, EINVAL, notRegular);
    const std::string tooLarge = "The file is too large.";
    if (st.st_size > limit)
        fail("read", path, EFBIG, tooLarge);
    QByteArray bytes(qsizetype(st.st_size), Qt::Uninitialized);
    qsizetype got = 0;
    for (;;) {
        // A file can grow while it is read, and some report no size: read to its end,
        // never past the limit.
        if (got == bytes.size()) {
            if (got > limit)
                fail("read", path, EFBIG, tooLarge);
            bytes.resize(std::min<qsizetype>(got + 65536, limit + 1));
        }
        const ssize_t n = ::read(file.Get(), bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail("read", path, errno);
        if (n == 0)
            break;
        got += n;
    }
    if (got > limit)
        fail("read", path, EFBIG, tooLarge);
    bytes.resize(got);
    return bytes;
}

void ReplaceFile(const QString& path, const QByteArray& bytes, TFileAccess access, TLinkRule links)
{
    const bool follow = links == TLinkRule::Follow;
    const QByteArray target = follow ? resolvedTarget(path) : QFile::encodeName(path);
    struct stat old {
    };
    const bool exists = (follow ? ::stat(target.constData(), &old) : ::lstat(target.constData(), &old)) == 0;
    if (!exists && errno != ENOENT)
        fail("create", path, errno);
    if (exists && S_ISDIR(old.st_mode))
        fail("write", path, EISDIR);
    if (exists && follow && !S_ISREG(old.st_mode))
        fail("write", path, EINVAL, notRegular);
    const bool regular = exists && S_ISREG(old.st_mode);
    if (regular && !mayWrite(target, old))
        fail("write", path, EACCES);

    TTemporary temporary(path, target, createMode(access));
    // A shared file keeps the permissions the user gave it; a private one is always 0600.
    const bool keepMode = access == TFileAccess::Shared && regular;
    temporary.Fill(path, bytes, access == TFileAccess::OwnerOnly ? 0600 : (old.st_mode & 07777),
        access == TFileAccess::OwnerOnly || keepMode);
    if (::rename(temporary.Name().constData(), target.constData()) != 0)
        fail("write", path, errno);
    temporary.Placed();
    syncFolderOf(target);
}

bool CreateFileOnce(const QString& path, const QByteArray& bytes, TFileAccess access)
{
    const QByteArray target = QFile::encodeName(path);
    TTemporary temporary(path, target, createMode(access));
    temporary.Fill(path, bytes, 0600, access == TFileAccess::OwnerOnly);
    if (::renameat2(AT_FDCWD, temporary.Name().constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) != 0) {
        int code = errno;
        // File systems without RENAME_NOREPLACE: a hard link never replaces either.
        if (code == EINVAL)
            code = ::link(temporary.Name().constData(), target.constData()) == 0 ? 0 : errno;
        if (code == EEXIST)
            return false;
        if (code != 0)
            fail("create", path, code);
        // Linked: the temporary name goes with the destructor.
    } else {
        temporary.Placed();
    }
    syncFolderOf(target);
    return true;
}

bool IsTemporaryName(const QString& name)
{
    return temporaryPattern().match(name).hasMatch();
}

void RemoveStaleTemporaries(const QString& folder)
{
    const QByteArray dirName = QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder);
    TFileHandle dirFd(::open(dirName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dirFd.Valid())
        return;
    DIR* dir = ::fdopendir(dirFd.Get());
    if (!dir)
        return;
    dirFd.Release(); // closedir closes it
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        const QRegularExpressionMatch match = temporaryPattern().match(name);
        if (!match.hasMatch() || !processGone(match.captured(1).toLongLong()))
            continue;
        struct stat st {
        };
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

bool ProbeNewFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL also refuses a dangling symbolic link, so nothing outside the folder is touched.
    TFileHandle file(::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!file.Valid())
        return false;
    file.Close();
    ::unlink(name.constData());
    return true;
}

void SetWriteCallForTests(TWriteCall call)
{
    writeCall() = std::move(call);
}

} // namespace os
