#include "app/DataFolder.h"

#include "platform/os/Paths.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

bool IsDirectoryWritable(const QString& Folder)
{
    QString probe = Folder;
    if (!probe.endsWith(u'/'))
        probe += u'/';
    probe += QStringLiteral("chk.tmp");
    const QByteArray path = QFile::encodeName(probe);
    // O_EXCL also refuses a dangling symbolic link, so nothing outside the folder is touched.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(path.constData());
    return true;
}

QString ChooseDataFolder(const QString& company, const QString& product)
{
    const QString programDir = os::ProgramDir();
    if (IsDirectoryWritable(programDir))
        return programDir.endsWith(u'/') ? programDir : programDir + u'/';

    const QString base = os::UserDataRoot();
    // The root itself may be missing on a fresh account (~/.config is created lazily).
    QDir().mkpath(base);
    QDir().mkdir(base + u'/' + company);
    QDir().mkdir(base + u'/' + company + u'/' + product);
    return base + u'/' + company + u'/' + product + u'/';
}
