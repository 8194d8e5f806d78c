#pragma once
// Shared by the widget tests: one QApplication for the test program, temporary folders
// in place of every folder the program would touch, and a recorder for dialogs.

#include "platform/ui/Dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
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

// Answers every dialog with OK (or the given path) and keeps what was asked.
class TDialogRecorder
{
public:
    explicit TDialogRecorder(QString path = {})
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
