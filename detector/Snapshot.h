#pragma once
// Snapshot files of the alarm: their time-stamp names, the folder join, the first free
// name of a series, and the JPEG writer.

#include "platform/camera/RVMBitmap.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <stdexcept>

// A snapshot that could not be named or written; what() is the text shown to the user.
class ESnapshotError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The local time the snapshot names come from; tests replace it (nullptr restores the
// real clock). User-interface thread only.
using TSnapshotClock = std::function<QDateTime()>;
void SetSnapshotClock(TSnapshotClock clock);
QDateTime SnapshotNow();

// "yyyymmdd_hhnnss_zzz.jpg" of the given local time.
QString SnapshotFileName(const QDateTime& localTime);

// The folder text and a file name as one path: an empty folder gives the name alone, a
// folder ending with "/" is followed directly by it, else a "/" goes between. Raises
// ESnapshotError when the folder holds a character no path may hold (a control
// character, '"', '<', '>' or '|').
QString JoinSnapshotPath(const QString& folder, const QString& name);

// The given name when no file has it, else the first free one of "base (2).ext",
// "base (3).ext", ... in the same folder. A folder does not count as a file.
QString GetUniqueFileName(const QString& fileName);

// A baseline colour JPEG (4:2:0, 24 bits per pixel) of the picture at its own size.
// Raises ESnapshotError for an empty picture or a failing encoder.
QByteArray EncodeJpeg(const TRVMBitmap& picture, int quality = 90);

// Encodes the picture and writes it under the name, creating or replacing the file; the
// folder must exist. Raises ESnapshotError; a failed write leaves no file behind.
void SaveSnapshot(const TRVMBitmap& picture, const QString& fileName);
