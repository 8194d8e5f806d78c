#pragma once
// Handing things to the desktop: web pages to the default browser, local files to their
// default handler, and programs started on their own. Each request goes to the hook instead when a test has set one.

#include <QString>
#include <QStringList>

#include <functional>

namespace ui
{

enum class ShellKind { OpenWebPage, StartProgram, OpenDocument };

struct ShellRequest {
    ShellKind Kind = ShellKind::OpenWebPage;
    QString Target; // the address, the program file, or the document's path
    QStringList Arguments = {};
    QString WorkingDirectory = {}; // a started program's working folder; empty: this one's
};

// Returns whether the request was handed over.
using ShellHook = std::function<bool(const ShellRequest&)>;

// Replaces the desktop by the hook (nullptr restores it). UI thread only.
void SetShellHook(ShellHook hook);

// Opens an http or https address in the default browser, encoded as a browser would send
// it (blanks and other characters an address may not hold percent-encoded, a backslash
// before the query taken as a slash); any other address is refused. Returns false when
// refused or when the desktop could not take it; nothing is shown.
bool OpenWebPage(const QString& address);

// Opens a local file with the desktop's default handler for its type. Returns false for
// an empty or relative path, or when the desktop could not take it.
bool OpenDocument(const QString& path);

// Starts the program with exactly these arguments, detached and without a shell, in the
// given working folder (empty: this program's).
bool StartProgram(const QString& program, const QStringList& arguments, const QString& workingDirectory = {});

} // namespace ui
