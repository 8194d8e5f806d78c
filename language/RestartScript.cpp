#include "language/RestartScript.h"

#include "platform/os/DataFile.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

namespace
{

// One shell word that means exactly these bytes, whatever they hold.
QByteArray ShellQuote(const QByteArray& Text)
{
    QByteArray quoted = "'";
    for (const char c : Text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + '\'';
}

} // namespace

QByteArray RestartScriptText(const QString& ProgramFile)
{
    return "#!/bin/sh\n"
           "# This file was created automatically to restart the program.\n"
           "# It is safe to delete this file.\n"
           "sleep 1\n"
        + ShellQuote(QFile::encodeName(ProgramFile)) + '\n';
}

QString WriteRestartScript(const QDir& DataFolder, const QString& ProgramFile)
{
    QString path = DataFolder.filePath(RestartScriptName);
    // Owner-only: the data folder may be shared, and the script is run as it stands. A
    // link at its name is replaced, never written through to a file elsewhere.
    os::ReplaceFile(path, RestartScriptText(ProgramFile), os::TFileAccess::OwnerOnly, os::TLinkRule::Replace);
    return path;
}
