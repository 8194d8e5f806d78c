/*
 * Checks ConfirmDialog, which turns a dialog type, a set of TDialogButton flags and optional
 * captions into a message box. Most tests install ui::SetDialogHook to capture the
 * ui::DialogRequest and return a chosen button without showing anything. The last two clear the
 * hook and drive the real modal box from a QTimer that polls QApplication::activeModalWidget. The
 * fixture creates the application once per suite and calls testenv::RefuseDialogs after each test.
 */
#include "platform/ui/ConfirmDialog.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/QtTestEnv.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace
{

class ConfirmDialogTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { testenv::App(); }
    void TearDown() override { testenv::RefuseDialogs(); }

    // Asks the restart question as the program does and records what the dialog offered.
    int ask(const QStringList& captions, ui::DialogRequest& seen, QMessageBox::StandardButton answer)
    {
        // The hook copies the request into seen and answers with the given button, so the return
        // value shows how ConfirmDialog maps a button back to its result.
        ui::SetDialogHook([&](const ui::DialogRequest& r) {
            seen = r;
            return ui::DialogAnswer { answer, {} };
        });
        return ConfirmDialog("Anwendung neu starten?", TDialogType::Confirmation,
            TDialogButton::Yes | TDialogButton::No, "Bestätigung", captions);
    }
};

TEST_F(ConfirmDialogTest, CaptionsGoToTheButtonsInCreationOrder)
{
    ui::DialogRequest seen;
    // Yes gives 6 and No gives 7 below; Confirmation shows the Question icon, and Yes is the
    // default here.
    EXPECT_EQ(ask({ "Ja", "Nein" }, seen, QMessageBox::Yes), 6);
    EXPECT_EQ(seen.Caption, "Bestätigung");
    EXPECT_EQ(seen.Text, "Anwendung neu starten?");
    EXPECT_EQ(seen.Icon, QMessageBox::Question);
    EXPECT_EQ(seen.Buttons, (QList<QMessageBox::StandardButton> { QMessageBox::Yes, QMessageBox::No }));
    EXPECT_EQ(seen.ButtonTexts, (QStringList { "Ja", "Nein" }));
    EXPECT_EQ(seen.DefaultButton, QMessageBox::Yes);

    EXPECT_EQ(ask({ "Ja", "Nein" }, seen, QMessageBox::No), 7);

    // A short caption list renames only the first buttons, the rest keep their own texts, and the
    // caller's list is left as it was.
    const QStringList captions { "Ja" };
    EXPECT_EQ(ask(captions, seen, QMessageBox::Yes), 6);
    ASSERT_EQ(seen.ButtonTexts.size(), 2);
    EXPECT_EQ(seen.ButtonTexts[0], "Ja");
    EXPECT_NE(seen.ButtonTexts[1], "Ja") << "No keeps the platform's caption";
    EXPECT_FALSE(seen.ButtonTexts[1].isEmpty());
    EXPECT_EQ(captions, QStringList { "Ja" });

    // Captions beyond the number of buttons are dropped.
    EXPECT_EQ(ask({ "Ja", "Nein", "Vielleicht" }, seen, QMessageBox::Yes), 6);
    EXPECT_EQ(seen.ButtonTexts, (QStringList { "Ja", "Nein" }));

    // Escape stands for closing the box without choosing a button.
    EXPECT_NE(ask({ "Ja", "Nein" }, seen, QMessageBox::Escape), 6) << "closed some other way";
}

// The fixed order decides, not the order of the set; OK is the default when present.
TEST_F(ConfirmDialogTest, ButtonOrderAndDefault)
{
    ui::DialogRequest seen;
    ui::SetDialogHook([&](const ui::DialogRequest& r) {
        seen = r;
        return ui::DialogAnswer { QMessageBox::Cancel, {} };
    });
    // Five flags are given in one order, yet the request lists Yes, OK, Cancel, Retry, Close; the
    // three captions go to the first three in that fixed order, and the Cancel answer gives
    // ModalResult::Cancel.
    const int result = ConfirmDialog("?", TDialogType::Warning,
        TDialogButton::Close | TDialogButton::Cancel | TDialogButton::OK | TDialogButton::Retry | TDialogButton::Yes,
        "c", { "1", "2", "3" });
    EXPECT_EQ(result, ModalResult::Cancel);
    EXPECT_EQ(seen.Icon, QMessageBox::Warning);
    EXPECT_EQ(seen.Buttons,
        (QList<QMessageBox::StandardButton> {
            QMessageBox::Yes, QMessageBox::Ok, QMessageBox::Cancel, QMessageBox::Retry, QMessageBox::Close }));
    EXPECT_EQ(seen.ButtonTexts.mid(0, 3), (QStringList { "1", "2", "3" }));
    EXPECT_EQ(seen.DefaultButton, QMessageBox::Ok);

    // Without OK the default is Retry here, and Error maps to the Critical icon.
    ConfirmDialog("?", TDialogType::Error, TDialogButton::Retry | TDialogButton::Abort, "c", {});
    EXPECT_EQ(seen.DefaultButton, QMessageBox::Retry);
    EXPECT_EQ(seen.Icon, QMessageBox::Critical);
}

// The real dialog, its button clicked as a user would.
TEST_F(ConfirmDialogTest, ClickingTheRealButton)
{
    // nullptr removes the hook, so the real box is shown.
    ui::SetDialogHook(nullptr);
    for (const auto& [label, expected] : { std::pair { "Ja", 6 }, std::pair { "Nein", 7 } }) {
        std::optional<QString> title;
        int tries = 0;
        QTimer timer;
        timer.setInterval(10);
        // Polls every 10 ms and gives up after 500 tries with no modal widget; once one appears,
        // it clicks the button whose text is the label, or closes the box if none matches, so the
        // box does not stay open waiting.
        QObject::connect(&timer, &QTimer::timeout, [&, label = QString(label)] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) {
                if (++tries > 500)
                    timer.stop();
                return;
            }
            timer.stop();
            title = modal->windowTitle();
            for (QPushButton* b : modal->findChildren<QPushButton*>())
                if (b->text() == label) {
                    QTest::mouseClick(b, Qt::LeftButton);
                    return;
                }
            modal->close();
        });
        timer.start();
        const int result = ConfirmDialog("Anwendung neu starten?", TDialogType::Confirmation,
            TDialogButton::Yes | TDialogButton::No, "Bestätigung", { "Ja", "Nein" });
        EXPECT_EQ(result, expected) << label;
        EXPECT_EQ(title.value_or(""), "Bestätigung");
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the dialog is gone";
    }
}

// The active window, which the dialog stands over, closed and freed while it runs: the
// dialog lives on and is answered.
TEST_F(ConfirmDialogTest, TheActiveWindowFreedUnderTheRealDialog)
{
    ui::SetDialogHook(nullptr);
    // WA_DeleteOnClose makes close() free the window, which the QPointer guard then shows as null.
    auto* window = new QWidget;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setGeometry(40, 60, 300, 200);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    const QPointer<QWidget> guard(window);
    bool over = false;
    int ticks = 0;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // After 1000 ticks, about ten seconds, any open box is closed so a failing run still ends.
        if (++ticks > 1000) {
            timer.stop();
            if (modal)
                modal->close();
            return;
        }
        if (!modal)
            return;
        // While the window is alive, it records whether the box's window is transient for it, then
        // closes, and so frees, the window while the box runs.
        if (guard) {
            over = modal->windowHandle() && modal->windowHandle()->transientParent() == window->windowHandle();
            window->close();
            return;
        }
        // Ja is clicked only after the window is gone, so the Yes result proves the box survived
        // the window it stood over.
        timer.stop();
        for (QPushButton* b : modal->findChildren<QPushButton*>())
            if (b->text() == "Ja")
                QTest::mouseClick(b, Qt::LeftButton);
    });
    timer.start();
    const int result = ConfirmDialog("Anwendung neu starten?", TDialogType::Confirmation,
        TDialogButton::Yes | TDialogButton::No, "Bestätigung", { "Ja", "Nein" });
    EXPECT_TRUE(guard.isNull()) << "the window was not freed while the dialog ran";
    EXPECT_EQ(result, ModalResult::Yes);
    EXPECT_TRUE(over) << "the dialog does not stand over the active window";
    // Deletes the window only if the dialog ran to its end without freeing it.
    if (guard)
        delete guard.data();
}

} // namespace
