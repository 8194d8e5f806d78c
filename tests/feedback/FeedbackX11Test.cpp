// The feedback memo on a real X display of its own (Xvfb), where a clipboard can be
// owned by nobody: a paste then finds data with no format at all.

#include "feedback/feedback.h"

#include "tests/support/E2EHarness.h"
#include "tests/support/QtTestEnv.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace
{

// The display and the application live for the whole test program; both end before
// the program does, the application first.
class TX11Environment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        FDisplay = std::make_unique<e2e::Display>();
        // DISPLAY and the platform must be set before QApplication is constructed, because the
        // platform plugin is chosen then.
        setenv("DISPLAY", FDisplay->Name().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        // argc and argv are static because QApplication keeps references to them for its whole
        // lifetime.
        static int argc = 1;
        static char name[] = "skerrow-test";
        static char* argv[] = { name, nullptr };
        FApp = std::make_unique<QApplication>(argc, argv);
        testenv::RefuseDialogs();
    }
    void TearDown() override
    {
        FApp.reset();
        FDisplay.reset();
    }

private:
    std::unique_ptr<e2e::Display> FDisplay;
    std::unique_ptr<QApplication> FApp;
};

// Registered at namespace scope, so gtest sets the environment up before the first test and tears
// it down after the last.
const auto* const X11 = ::testing::AddGlobalTestEnvironment(new TX11Environment);

class FeedbackMemoOnX11 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // On any other platform the X clipboard behaviour under test would not be exercised.
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        form = std::make_unique<TFeedbackForm>();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->Memo1->setFocus();
    }
    void TearDown() override
    {
        form.reset();
        // Both the clipboard and the primary selection are emptied, so the next test starts with
        // nobody owning either.
        QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
        QGuiApplication::clipboard()->clear(QClipboard::Selection);
    }
    QString Memo() const { return form->Memo1->toPlainText(); }

    std::unique_ptr<TFeedbackForm> form;
};

TEST_F(FeedbackMemoOnX11, PasteFromAClipboardNobodyOwnsInsertsNothing)
{
    QTest::keyClicks(form->Memo1, "kept");
    QClipboard* clipboard = QGuiApplication::clipboard();
    for (const QClipboard::Mode mode : { QClipboard::Clipboard, QClipboard::Selection }) {
        clipboard->clear(mode);
        const QMimeData* offered = clipboard->mimeData(mode);
        // If anything on the display still owned a clipboard, the paste could bring in its data
        // and the test would prove nothing.
        ASSERT_TRUE(!offered || offered->formats().isEmpty()) << "something owns clipboard " << mode;
    }
    // Ctrl+V, Shift+Insert and a middle click cover the three paste paths.
    QTest::keyClick(form->Memo1, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(form->Memo1, Qt::Key_Insert, Qt::ShiftModifier);
    QTest::mouseClick(form->Memo1->viewport(), Qt::MiddleButton);
    EXPECT_EQ(Memo().toStdString(), "kept");
}

TEST_F(FeedbackMemoOnX11, MiddleClickPastesTheSelectionCutToTheLimit)
{
    // 9990 characters leave room for exactly 10 of the 20000 selected characters.
    form->Memo1->setPlainText(QString(9990, 'm'));
    QGuiApplication::clipboard()->setText(QString(20000, 'p'), QClipboard::Selection);
    QTest::mouseClick(form->Memo1->viewport(), Qt::MiddleButton);
    EXPECT_EQ(Memo().size(), TFeedbackForm::MemoMaxLength);
    EXPECT_EQ(Memo().count(u'p'), 10);
}

} // namespace
