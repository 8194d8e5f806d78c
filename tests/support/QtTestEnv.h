#pragma once
// Shared by the widget tests: one QApplication for the test program, temporary folders
// in place of every folder the program would touch, and a recorder for dialogs.

#include "platform/ui/Dialogs.h"
#include "tests/support/TestFolders.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <string>
#include <vector>

namespace testenv
{

// A dialog no test asked for fails the test instead of waiting for a user forever.
inline void RefuseDialogs()
{
    ui::SetDialogHook([](const ui::DialogRequest& r) {
        ADD_FAILURE() << "unexpected dialog: " << r.Caption.toStdString() << ": " << r.Text.toStdString();
        return ui::DialogAnswer {};
    });
}

inline QApplication& App()
{
    static int argc = 1;
    static char name[] = "skerrow-test";
    static char* argv[] = { name, nullptr };
    static QApplication* app = [] {
        auto* a = new QApplication(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Skerrow"));
        RefuseDialogs();
        return a;
    }();
    return *app;
}

// Answers every dialog with OK (or the given path) and keeps what was asked.
class TDialogRecorder
{
public:
    explicit TDialogRecorder(const QString& path = {})
    {
        ui::SetDialogHook([this, path](const ui::DialogRequest& r) {
            Requests.push_back(r);
            return ui::DialogAnswer { QMessageBox::Ok, path };
        });
    }
    ~TDialogRecorder() { RefuseDialogs(); }
    TDialogRecorder(const TDialogRecorder&) = delete;
    TDialogRecorder& operator=(const TDialogRecorder&) = delete;

    std::vector<ui::DialogRequest> Requests;
};

} // namespace testenv
