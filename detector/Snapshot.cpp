/*
 * Names, places and writes the alarm's snapshot files. A replaceable clock gives the local time
 * that SnapshotFileName formats, JoinSnapshotPath and GetUniqueFileName build a path that no file
 * has yet, and SaveSnapshot encodes the picture with EncodeJpeg through TurboJPEG, writes it with
 * os::ReplaceFile, and turns that call's file error into ESnapshotError.
 */
#include "detector/Snapshot.h"

#include "platform/os/DataFile.h"

#include <QFileInfo>

#include <turbojpeg.h>

#include <cstdint>
#include <memory>

namespace
{

TSnapshotClock& clockHook()
{
    // A single clock shared by SetSnapshotClock and SnapshotNow; an empty function means the real
    // clock.
    static TSnapshotClock clock;
    return clock;
}

bool isForbiddenInPath(QChar c)
{
    // Characters below 0x20 are the control characters.
    return c.unicode() < 0x20 || c == u'"' || c == u'<' || c == u'>' || c == u'|';
}

bool isFileTaken(const QString& fileName)
{
    const QFileInfo info(fileName);
    // A folder with the name does not count as a taken name.
    return info.exists() && !info.isDir();
}

struct TjHandleDeleter {
    void operator()(void* handle) const { tjDestroy(handle); }
};
struct TjBufferDeleter {
    void operator()(unsigned char* buffer) const { tjFree(buffer); }
};

} // namespace

void SetSnapshotClock(TSnapshotClock clock)
{
    clockHook() = std::move(clock);
}

QDateTime SnapshotNow()
{
    return clockHook() ? clockHook()() : QDateTime::currentDateTime();
}

QString SnapshotFileName(const QDateTime& localTime)
{
    return localTime.toString(QStringLiteral("yyyyMMdd_HHmmss_zzz")) + QStringLiteral(".jpg");
}

QString JoinSnapshotPath(const QString& folder, const QString& name)
{
    for (QChar c : folder)
        if (isForbiddenInPath(c))
            throw ESnapshotError("Illegal characters in path.");
    if (folder.isEmpty())
        return name;
    if (folder.endsWith(u'/'))
        return folder + name;
    return folder + u'/' + name;
}

QString GetUniqueFileName(const QString& fileName)
{
    // Without a slash, lastIndexOf gives -1, so folder is empty and element is the whole name.
    const qsizetype slash = fileName.lastIndexOf(u'/');
    const QString folder = fileName.left(slash + 1);
    const QString element = fileName.mid(slash + 1);
    // The last dot splits the name: "a.b.jpg" gives base "a.b" and extension ".jpg"; a name with
    // no dot has no extension.
    const qsizetype dot = element.lastIndexOf(u'.');
    const QString base = dot < 0 ? element : element.left(dot);
    const QString extension = dot < 0 ? QString() : element.mid(dot);

    if (!isFileTaken(fileName))
        return fileName;
    // With "x.jpg" and "x (2).jpg" taken, the result is "x (3).jpg"; the loop ends only when n
    // wraps round to 0.
    for (uint64_t n = 2; n != 0; ++n) {
        QString candidate = folder + base + QStringLiteral(" (") + QString::number(n) + u')' + extension;
        if (!isFileTaken(candidate))
            return candidate;
    }
    throw ESnapshotError((QStringLiteral("No free file name for ") + fileName).toStdString());
}

QByteArray EncodeJpeg(const TRVMBitmap& picture, int quality)
{
    if (picture.Empty())
        throw ESnapshotError("The picture is empty.");
    // The handle is destroyed on every way out, the throws included.
    std::unique_ptr<void, TjHandleDeleter> handle(tjInitCompress());
    if (!handle)
        throw ESnapshotError(std::string("JPEG error: ") + tjGetErrorStr2(nullptr));
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // Rows are four bytes per pixel in BGRX order; the chroma is subsampled 4:2:0.
    const int rc = tjCompress2(handle.get(), picture.Data(), picture.Width(), picture.Width() * 4, picture.Height(),
        TJPF_BGRX, &out, &size, TJSAMP_420, quality, 0);
    // Owned before rc is checked, so the buffer is freed on failure as well.
    std::unique_ptr<unsigned char, TjBufferDeleter> buffer(out);
    if (rc != 0)
        throw ESnapshotError(std::string("JPEG error: ") + tjGetErrorStr2(handle.get()));
    return QByteArray(reinterpret_cast<const char*>(buffer.get()), static_cast<qsizetype>(size));
}

void SaveSnapshot(const TRVMBitmap& picture, const QString& fileName)
{
    // The picture is encoded before the file is touched, so an encoder error leaves any existing
    // file as it was.
    const QByteArray jpeg = EncodeJpeg(picture);
    try {
        // Under a temporary name first, so a snapshot is either whole or not there.
        os::ReplaceFile(fileName, jpeg, os::TFileAccess::Shared);
    } catch (const os::EFileError& e) {
        throw ESnapshotError(e.what());
    }
}
