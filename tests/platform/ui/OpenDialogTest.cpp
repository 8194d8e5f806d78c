/*
 * Checks ui::TOpenDialog through the dialog hook, which receives the request text and answers with
 * a button and a path in place of a shown dialog. The first test shows the pipe-separated filter
 * turned into Qt's double-semicolon form, and the default extension added to a bare name. The
 * second shows which picked names keep their form as picked. Each test installs its own hook and
 * ends with testenv::RefuseDialogs, so no later test receives its answers.
 */
#include "platform/ui/OpenDialog.h"

#include "tests/support/QtTestEnv.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

TEST(OpenDialogTest, HandsQtTheFilterAndAddsTheDefaultExtension)
{
    testenv::App();
    ui::TOpenDialog dialog;
    dialog.DefaultExt = "mp3";
    dialog.Filter = "Audio Files (*.wav;*.mp3)|*.wav;*.mp3|All|*.*";
    QString shownFilter;
    QString answer = "/music/alarm";
    ui::SetDialogHook([&](const ui::DialogRequest& r) {
        shownFilter = r.Text;
        return ui::DialogAnswer { QMessageBox::Ok, answer };
    });

    // Ok with a name makes Execute true; "/music/alarm" has no extension, so DefaultExt is
    // appended to give "/music/alarm.mp3".
    EXPECT_TRUE(dialog.Execute(nullptr));
    EXPECT_EQ(shownFilter, "Audio Files (*.wav *.mp3);;All (*.*)");
    EXPECT_EQ(dialog.FileName, "/music/alarm.mp3");

    // A name that already has an extension keeps it, even one such as .wav that differs from
    // DefaultExt.
    answer = "/music/bell.wav";
    EXPECT_TRUE(dialog.Execute(nullptr));
    EXPECT_EQ(dialog.FileName, "/music/bell.wav");

    // An empty answer counts as Cancel: Execute returns false and FileName keeps the previous
    // pick.
    answer.clear();
    EXPECT_FALSE(dialog.Execute(nullptr)) << "Cancel";
    EXPECT_EQ(dialog.FileName, "/music/bell.wav");
    testenv::RefuseDialogs();
}

TEST(OpenDialogTest, AnExistingFileKeepsItsNameAsPicked)
{
    testenv::App();
    QTemporaryDir dir;
    testenv::TFolders::Write(dir.filePath("siren"), "RIFF");
    QDir(dir.path()).mkdir("folder");
    ui::TOpenDialog dialog;
    dialog.DefaultExt = "mp3";
    QString answer;
    ui::SetDialogHook([&](const ui::DialogRequest&) { return ui::DialogAnswer { QMessageBox::Ok, answer }; });
    struct Case {
        QString Picked;
        QString Stored;
    };
    // "siren" exists as a file and is kept as picked. "typed" does not exist and gets ".mp3".
    // "folder" exists only as a directory, and it too gets ".mp3".
    for (const Case& c : { Case { dir.filePath("siren"), dir.filePath("siren") },
             Case { dir.filePath("typed"), dir.filePath("typed.mp3") },
             Case { dir.filePath("folder"), dir.filePath("folder.mp3") } }) {
        answer = c.Picked;
        EXPECT_TRUE(dialog.Execute(nullptr));
        EXPECT_EQ(dialog.FileName, c.Stored);
    }
    testenv::RefuseDialogs();
}

} // namespace
