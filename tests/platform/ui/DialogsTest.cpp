// The real message box, offscreen: modal, over its window, and not owned by it.

#include "platform/ui/Dialogs.h"

#include "tests/support/QtTestEnv.h"

#include <QAbstractButton>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

namespace
{

TEST(DialogsTest, AMessageBoxStandsOverItsWindowAndOutlivesIt)
{
    testenv::App();
    ui::SetDialogHook(nullptr);
    auto* window = new QWidget;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setGeometry(40, 60, 300, 200);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    // Where a box that is the window's child stands.
    QPoint childPlace;
    {
        // A child box shown in its own scope gives the position a box over this window takes; it
        // is destroyed at the closing brace, before the real box is shown.
        QMessageBox child(QMessageBox::Warning, "Caption", "Text", QMessageBox::Ok, window);
        child.show();
        childPlace = child.pos();
    }

    const QPointer<QWidget> guard(window);
    QPointer<QMessageBox> seen;
    QPoint place;
    bool transient = false;
    int ticks = 0;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (++ticks > 1000) {
            timer.stop();
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
            return;
        }
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // On the first tick that finds the box, it records the box's position and whether it is
        // transient for the window, then closes the window.
        if (!seen) {
            seen = box;
            place = box->pos();
            transient = box->windowHandle() && box->windowHandle()->transientParent() == window->windowHandle();
            // Closed as its close box would: freed on the next pass of the box's own loop.
            window->close();
            return;
        }
        // The click waits until the window is really freed, so the box must outlive it to be
        // answered.
        if (guard)
            return;
        timer.stop();
        box->button(QMessageBox::Ok)->click();
    });
    timer.start();
    // The window is passed as the box's parent, yet freeing the window must not take the box with
    // it.
    const int answer = ui::MessageBox(window, "Text", "Caption", QMessageBox::Warning);

    EXPECT_TRUE(guard.isNull()) << "the window was not freed while the box ran";
    EXPECT_EQ(answer, QMessageBox::Ok) << "the box did not live on to be answered";
    EXPECT_EQ(place, childPlace) << "the box is not where the window's child would stand";
    EXPECT_TRUE(transient) << "the box is not kept above its window";
    if (guard)
        delete guard.data();
    testenv::RefuseDialogs();
}

} // namespace
