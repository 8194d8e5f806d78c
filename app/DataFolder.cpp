/*
 * Picks the folder for the program's data files: the program's own folder when a probe file can be
 * created in it, otherwise company/product under the per-user root, created level by level.
 */
#include "app/DataFolder.h"

#include "platform/os/DataFile.h"
#include "platform/os/Paths.h"

#include <QDir>

bool IsDirectoryWritable(const QString& Folder)
{
    QString probe = Folder;
    if (!probe.endsWith(u'/'))
        probe += u'/';
    // Example: "/opt/app" becomes "/opt/app/chk.tmp" before probing.
    probe += QStringLiteral("chk.tmp");
    return os::ProbeNewFile(probe);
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
