/*
 * Finds the program folder, per-user configuration root and desktop folder, the maker's host and
 * the CA file, each from an environment variable first and a fallback after. Folder results lose
 * trailing slashes. DesktopDir reads user-dirs.dirs under UserDataRoot, which depends on homeDir,
 * so HOME steers both.
 */
#include "platform/os/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

namespace os
{

namespace
{

QString envPath(const char* name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

QString withoutTrailingSlash(QString path)
{
    // Stops at one character so "/" stays "/"; "/home/u//" becomes "/home/u".
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

QString homeDir()
{
    const QString home = envPath("HOME");
    // An empty HOME falls back to Qt's idea of the home folder.
    return home.isEmpty() ? QDir::homePath() : withoutTrailingSlash(home);
}

// The XDG_DESKTOP_DIR line of user-dirs.dirs, with $HOME expanded.
QString desktopFromUserDirs()
{
    QFile f(UserDataRoot() + "/user-dirs.dirs");
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    static const QRegularExpression line(R"(^\s*XDG_DESKTOP_DIR\s*=\s*"([^"]*)\"\s*$)");
    QTextStream in(&f);
    while (!in.atEnd()) {
        const auto m = line.match(in.readLine());
        if (m.hasMatch()) {
            QString value = m.captured(1);
            // Only the literal "$HOME" is expanded; a value still not absolute is skipped and
            // later lines are tried.
            value.replace("$HOME", homeDir());
            if (value.startsWith('/'))
                return withoutTrailingSlash(value);
        }
    }
    return {};
}

} // namespace

QString ProgramDir()
{
    const QString over = envPath("SKERROW_PROGRAM_DIR");
    if (!over.isEmpty())
        return withoutTrailingSlash(over);
    // applicationDirPath needs an application object; without one the executable's link in /proc
    // is used.
    if (QCoreApplication::instance())
        return withoutTrailingSlash(QCoreApplication::applicationDirPath());
    return QFileInfo(QFile::symLinkTarget("/proc/self/exe")).absolutePath();
}

QString UserDataRoot()
{
    const QString xdg = envPath("XDG_CONFIG_HOME");
    // A relative value is ignored, as the XDG rules require.
    if (xdg.startsWith('/'))
        return withoutTrailingSlash(xdg);
    return homeDir() + "/.config";
}

QString DesktopDir()
{
    const QString direct = envPath("XDG_DESKTOP_DIR");
    if (direct.startsWith('/'))
        return withoutTrailingSlash(direct);
    QString fromFile = desktopFromUserDirs();
    if (!fromFile.isEmpty())
        return fromFile;
    return homeDir() + "/Desktop";
}

QString MakerHost()
{
    const QString over = envPath("SKERROW_MAKER_HOST");
    return over.isEmpty() ? QStringLiteral("www.quelbar.example") : over;
}

QString ExtraCaFile()
{
    const QString file = envPath("SKERROW_CA_FILE");
    // SKERROW_CA_FILE wins when both are set.
    return file.isEmpty() ? envPath("SKERROW_EXTRA_CA") : file;
}

} // namespace os
