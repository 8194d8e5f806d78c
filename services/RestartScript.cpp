#include "services/RestartScript.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <stdexcept>

namespace
{

[[noreturn]] void raiseWriteError(const QString& path, const QSaveFile& file)
{
    throw std::runtime_error(
        QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString()).toStdString());
}

// Replaces the file as a whole: the old one stays until the new one is complete. Opened
// unbuffered, so that a write that fails also fails the commit.
void writeOwnerOnlyFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        raiseWriteError(path, file);
    // The temporary file would otherwise take an old script's or the umask's permissions.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        raiseWriteError(path, file);
    if (file.write(bytes) != bytes.size())
        raiseWriteError(path, file);
    if (!file.commit())
        raiseWriteError(path, file);
}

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
    writeOwnerOnlyFile(path, RestartScriptText(ProgramFile));
    return path;
}
