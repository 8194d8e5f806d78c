#pragma once
// What a test reads from disk, as the kernel counts it, so a bound on reading is checked
// without a clock.

#include <QByteArray>
#include <QFile>

namespace testenv
{

// The bytes this process has read so far ("rchar" of /proc/self/io); -1 when unknown.
inline qint64 BytesRead()
{
    QFile io("/proc/self/io");
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

} // namespace testenv
