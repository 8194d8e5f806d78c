#pragma once
// Message boxes and file pickers, each with a seam: when a test sets the hook, the
// request is handed to it and its answer returned, and no dialog is shown.

#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <concepts>
#include <exception>
#include <functional>
#include <utility>

class QWidget;

namespace ui
{

enum class DialogKind { Message, OpenFile, PickFolder };

struct DialogRequest {
    DialogKind Kind = DialogKind::Message;
    QString Caption;
    QString Text; // message text, or the file filter of an open dialog
    QString StartPath; // start folder or file of a picker
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    // A message box's buttons in the order they were created (NoButton for one that is
    // not a standard button), their captions as shown (a folder picker's OK caption), and
    // the default one.
    QList<QMessageBox::StandardButton> Buttons = {};
    QStringList ButtonTexts = {};
    QMessageBox::StandardButton DefaultButton = QMessageBox::NoButton;
};

struct DialogAnswer {
    int Button = QMessageBox::Ok; // the button pressed (a QMessageBox::StandardButton)
    QString Path; // the picker's choice; empty for Cancel
};

using DialogHook = std::function<DialogAnswer(const DialogRequest&)>;

// Replaces every dialog by the hook (nullptr restores real dialogs). UI thread only.
void SetDialogHook(DialogHook hook);
bool HasDialogHook();
// Hands the request to the hook; only valid when HasDialogHook().
DialogAnswer AskHook(const DialogRequest& request);

// Keeps a parentless dialog above the window that holds over and centres it there when
// shown, as that window's child would be, without the window owning it: the window may
// be closed and freed while the dialog runs. Nothing happens when over is null or not shown.
void PlaceOver(QWidget& dialog, const QWidget* over);

// A modal message box over parent's window (see PlaceOver); returns the button pressed.
int MessageBox(QWidget* parent, const QString& text, const QString& caption,
    QMessageBox::Icon icon = QMessageBox::Information, QMessageBox::StandardButtons buttons = QMessageBox::Ok);

// The program's default error box for a failure no handler caught; the program goes on.
void ShowErrorBox(const QString& text);

// Runs a handler; a std::exception it raises is shown in the error box.
template <class F> void SafeCall(F&& handler)
{
    try {
        std::forward<F>(handler)();
    } catch (const std::exception& e) {
        ShowErrorBox(QString::fromUtf8(e.what()));
    }
}

// The handler as the framework runs it, for connect() and the components' callbacks:
// the arguments are passed on, and a std::exception it raises is shown in the error box.
template <class F> auto Guarded(F handler)
{
    return [handler = std::move(handler)](auto&&... args) -> void requires std::invocable<const F&, decltype(args)...>
    {
        SafeCall([&] { handler(std::forward<decltype(args)>(args)...); });
    };
}

// An open-file dialog over parent's window; returns the chosen file, or empty for Cancel.
QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& startPath, const QString& filter);

// A folder picker over parent's window with the given title and OK caption; returns the folder, or empty.
QString PickFolder(QWidget* parent, const QString& title, const QString& okCaption, const QString& startPath);

} // namespace ui
