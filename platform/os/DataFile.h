#pragma once
// The program's stored files on disk: bounded reading of regular files, and the one way
// a file is replaced: written whole under a temporary name in the same folder, every
// write checked, synced, then renamed over the old file. Whatever fails, the old file
// stays as it was and the temporary is removed; a temporary left by a killed process
// carries a name RemoveStaleTemporaries recognises.

#include <QByteArray>
#include <QString>

#include <functional>
#include <stdexcept>
#include <sys/types.h>

namespace os
{

// A file that cannot be read or written; what() names the file and the reason.
class EFileError : public std::runtime_error
{
public:
    EFileError(const std::string& text, int code)
        : std::runtime_error(text)
        , FCode(code)
    {
    }
    // The errno value behind the failure.
    int Code() const { return FCode; }

private:
    int FCode;
};

// No file the program keeps comes near this; a bigger one is not ours.
inline constexpr qint64 DataFileLimit = 16 * 1024 * 1024;

// The whole content of a regular file. Raises EFileError when it is missing (code
// ENOENT), not a regular file (a folder, a FIFO, a device), larger than limit, or
// cannot be read. Never blocks on a FIFO.
QByteArray ReadDataFile(const QString& path, qint64 limit = DataFileLimit);

enum class TFileAccess {
    OwnerOnly, // 0600: the file holds secrets
    Shared, // 0666 less the umask, or the mode of the file it replaces
};

enum class TLinkRule {
    Follow, // a link is followed: the file it names is replaced; a special file is refused
    Replace, // whatever stands at the name but a folder is replaced itself, a link included
};

// Replaces the file at path with bytes (creating it when there is none). Refuses,
// leaving everything as it was, a path that is not a regular file (as the rule says)
// and a regular file the user may not write (by its permission bits, even for the
// superuser). Raises EFileError.
void ReplaceFile(const QString& path, const QByteArray& bytes, TFileAccess access, TLinkRule links = TLinkRule::Follow);

// Puts bytes at path only when no file is there yet, in one step: two processes doing
// this at once agree on one content and nobody sees half of it. False when a file was
// there already. Raises EFileError.
bool CreateFileOnce(const QString& path, const QByteArray& bytes, TFileAccess access);

// Whether name is a temporary name of ReplaceFile or CreateFileOnce.
bool IsTemporaryName(const QString& name);

// Removes from folder the temporaries of processes that no longer run (killed while
// writing). Other files are never touched; a missing folder is no error.
void RemoveStaleTemporaries(const QString& folder);

// Whether a file can be created at path where nothing is (not even a dangling link):
// creates it and removes it at once.
bool ProbeNewFile(const QString& path);

// Tests replace the write call of ReplaceFile and CreateFileOnce (to fail like a full
// disk); nullptr restores it. Not thread-safe: set it before any write runs.
using TWriteCall = std::function<ssize_t(int fd, const void* data, size_t size)>;
void SetWriteCallForTests(TWriteCall call);

} // namespace os
