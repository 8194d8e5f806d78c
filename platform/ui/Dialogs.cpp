/*
 * Each function first checks for a test hook; if one is set it packs its arguments into a
 * DialogRequest, sends it through AskHook and returns the answer's Button or Path, showing
 * nothing. Otherwise it builds a parentless Qt dialog, ties it to the caller's window with
 * PlaceOver and runs it modally. The hook lives in one function-local static that all of them
 * share.
 */
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QWindow>

namespace ui
{

namespace
{

// A function-local static is built on first use, so the setter and the readers all reach the same
// hook.
DialogHook& hook()
{
    static DialogHook h;
    return h;
}

} // namespace

void SetDialogHook(DialogHook h)
{
    hook() = std::move(h);
}

bool HasDialogHook()
{
    return static_cast<bool>(hook());
}

DialogAnswer AskHook(const DialogRequest& request)
{
    // A copy, so a hook may replace itself while it runs.
    DialogHook h = hook();
    return h(request);
}

void PlaceOver(QWidget& dialog, const QWidget* over)
{
    // over's top-level window; a top-level window with no native handle gives null, and the dialog
    // is left to place itself.
    QWindow* window = over ? over->window()->windowHandle() : nullptr;
    if (!window)
        return;
    // The transient parent is what a child dialog gets from its parent; the window holds
    // it through a guarded pointer, so the parent going away leaves it null.
    dialog.winId();
    dialog.windowHandle()->setTransientParent(window);
}

int MessageBox(QWidget* parent, const QString& text, const QString& caption, QMessageBox::Icon icon,
    QMessageBox::StandardButtons buttons)
{
    if (HasDialogHook())
        return AskHook({ DialogKind::Message, caption, text, {}, icon }).Button;
    // No widget parent: the box only gets a transient parent, so the window under it can go away
    // while exec runs.
    QMessageBox box(icon, caption, text, buttons);
    PlaceOver(box, parent);
    return box.exec();
}

void ShowErrorBox(const QString& text)
{
    // The active window may be null, and then PlaceOver does nothing.
    MessageBox(QApplication::activeWindow(), text, QApplication::applicationName(), QMessageBox::Critical);
}

QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& startPath, const QString& filter)
{
    if (HasDialogHook())
        return AskHook({ DialogKind::OpenFile, caption, filter, startPath, QMessageBox::NoIcon }).Path;
    QFileDialog dialog(nullptr, caption, startPath, filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    PlaceOver(dialog, parent);
    // An accepted dialog with no selected file gives the same empty result as Cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front();
}

QString PickFolder(QWidget* parent, const QString& title, const QString& okCaption, const QString& startPath)
{
    if (HasDialogHook())
        return AskHook({ DialogKind::PickFolder, title, {}, startPath, QMessageBox::NoIcon, {}, { okCaption } }).Path;
    QFileDialog dialog(nullptr, title, startPath);
    PlaceOver(dialog, parent);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setLabelText(QFileDialog::Accept, okCaption);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front();
}

} // namespace ui
