#include "platform/ui/Shell.h"

#include <QDesktopServices>
#include <QDir>
#include <QProcess>
#include <QUrl>

namespace ui
{

namespace
{

ShellHook& hook()
{
    static ShellHook h;
    return h;
}

bool handOver(const ShellRequest& request, const std::function<bool()>& desktop)
{
    if (hook()) {
        // A copy, so a hook may replace itself while it runs.
        const ShellHook h = hook();
        return h(request);
    }
    return desktop();
}

} // namespace

void SetShellHook(ShellHook h)
{
    hook() = std::move(h);
}

bool OpenWebPage(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty())
        return false;
    return handOver(
        { ShellKind::OpenWebPage, url.toString(QUrl::FullyEncoded) }, [&] { return QDesktopServices::openUrl(url); });
}

bool OpenDocument(const QString& path)
{
    if (path.isEmpty() || QDir::isRelativePath(path))
        return false;
    const QUrl url = QUrl::fromLocalFile(path);
    return handOver({ ShellKind::OpenDocument, path }, [&] { return QDesktopServices::openUrl(url); });
}

bool StartProgram(const QString& program, const QStringList& arguments, const QString& workingDirectory)
{
    return handOver({ ShellKind::StartProgram, program, arguments, workingDirectory },
        [&] { return QProcess::startDetached(program, arguments, workingDirectory); });
}

} // namespace ui
