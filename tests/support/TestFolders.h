#pragma once
// Temporary folders in place of every folder the program would touch, for the tests of
// the core as for the widget tests.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace testenv
{

// The program's folder, the per-user root, home and desktop, each a fresh empty folder.
class TFolders
{
public:
    TFolders()
    {
        for (const char* sub : { "program", "config", "home", "desktop" })
            QDir(Root.path()).mkdir(QString::fromLatin1(sub));
        setenv("SKERROW_PROGRAM_DIR", Program().toLocal8Bit().constData(), 1);
        setenv("XDG_CONFIG_HOME", Config().toLocal8Bit().constData(), 1);
        setenv("HOME", Home().toLocal8Bit().constData(), 1);
        setenv("XDG_DESKTOP_DIR", Desktop().toLocal8Bit().constData(), 1);
    }

    QString Program() const { return Root.path() + "/program"; }
    QString Config() const { return Root.path() + "/config"; }
    QString Home() const { return Root.path() + "/home"; }
    QString Desktop() const { return Root.path() + "/desktop"; }

    static QByteArray Read(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void Write(const QString& file, const QByteArray& bytes)
    {
        QFile f(file);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
    }

    QTemporaryDir Root;
};

} // namespace testenv
