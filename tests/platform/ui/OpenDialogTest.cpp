#include "platform/ui/OpenDialog.h"

#include "tests/support/QtTestEnv.h"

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

    EXPECT_TRUE(dialog.Execute(nullptr));
    EXPECT_EQ(shownFilter, "Audio Files (*.wav *.mp3);;All (*.*)");
    EXPECT_EQ(dialog.FileName, "/music/alarm.mp3");

    answer = "/music/bell.wav";
    EXPECT_TRUE(dialog.Execute(nullptr));
    EXPECT_EQ(dialog.FileName, "/music/bell.wav");

    answer.clear();
    EXPECT_FALSE(dialog.Execute(nullptr)) << "Cancel";
    EXPECT_EQ(dialog.FileName, "/music/bell.wav");
    testenv::RefuseDialogs();
}

} // namespace
