#include "platform/ui/Shell.h"

#include <QDesktopServices>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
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
    const QString scheme = QUrl(address, QUrl::TolerantMode).scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return false;
    // Read as a browser reads a web address: a backslash before the query is a slash, and
    // a blank, a stray "%" or another character an address may not hold is encoded.
    QString text = address;
    const qsizetype query = text.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    for (qsizetype i = 0; i < (query < 0 ? text.size() : query); ++i)
        if (text[i] == u'\\')
            text[i] = u'/';
    const QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty())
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
