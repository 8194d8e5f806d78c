// The command seam through its real file and poll timer, on a small window of its own.

#include "app/CommandSeam.h"

#include "feedback/feedback.h"
#include "tests/support/LongestDocument.h"
#include "tests/support/QtTestEnv.h"

#include <QAction>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <memory>
#include <vector>

namespace
{

// Counts the left presses it is given.
class TPressPanel : public QWidget
{
public:
    int LeftPresses = 0;
    int OtherPresses = 0;

protected:
    // Right and middle presses go to OtherPresses, so a test can tell that a press was delivered
    // as a left press.
    void mousePressEvent(QMouseEvent* e) override { (e->button() == Qt::LeftButton ? LeftPresses : OtherPresses)++; }
};

class CommandSeamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testenv::App();
        Window = std::make_unique<QWidget>();
        CommandFile = Dir.path() + QStringLiteral("/commands.txt");
        // The variable is set before InstallCommandSeam, so the seam watches the temporary file.
        // The object names make up addresses such as "SeamForm.Memo1".
        setenv("SKERROW_COMMAND_FILE", CommandFile.toLocal8Bit().constData(), 1);
        Window->setObjectName(QStringLiteral("SeamForm"));
        auto* layout = new QVBoxLayout(Window.get());
        Memo = new QPlainTextEdit(Window.get());
        Memo->setObjectName(QStringLiteral("Memo1"));
        Line = new QLineEdit(Window.get());
        Line->setObjectName(QStringLiteral("Edit1"));
        // Created without a parent, the panel is reparented to the window by addWidget. Its
        // minimum size gives a press an area to land on.
        Panel = new TPressPanel;
        Panel->setObjectName(QStringLiteral("PanelLike"));
        Panel->setMinimumSize(40, 40);
        layout->addWidget(Memo);
        layout->addWidget(Line);
        layout->addWidget(Panel);
        Window->show();
        InstallCommandSeam(Window.get());
    }

    void TearDown() override { unsetenv("SKERROW_COMMAND_FILE"); }

    // Hands the lines to the seam and waits (bounded) until it has taken them.
    void WriteCommands(const QByteArray& lines)
    {
        // Writing to ".new" and renaming means the seam never reads a half-written file.
        // QFile::rename does not replace an existing file, so the assert fails while the seam
        // still holds an earlier file.
        QFile file(CommandFile + QStringLiteral(".new"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(lines);
        file.close();
        ASSERT_TRUE(file.rename(CommandFile));
    }

    void Send(const QByteArray& lines)
    {
        WriteCommands(lines);
        // Polls at most 200 × 25 ms = 5 s for the seam to remove the file, then waits 50 ms so the
        // taken commands run.
        for (int i = 0; i < 200 && QFile::exists(CommandFile); ++i)
            QTest::qWait(25);
        ASSERT_FALSE(QFile::exists(CommandFile)) << "the seam did not take the commands";
        QTest::qWait(50);
    }

    QTemporaryDir Dir;
    QString CommandFile;
    std::unique_ptr<QWidget> Window;
    QPlainTextEdit* Memo = nullptr;
    QLineEdit* Line = nullptr;
    TPressPanel* Panel = nullptr;
};

TEST_F(CommandSeamTest, TextFillsLineAndMultiLineEditsAndPressGivesALeftPress)
{
    // In the source "\\n" is a backslash followed by n. The memo turns it into a line break and
    // keeps the trailing space, while the single-line edit keeps both characters.
    Send("text SeamForm.Memo1 first line\\nsecond line \n"
         "text SeamForm.Edit1 a\\nb\n"
         "press SeamForm.PanelLike\n");
    EXPECT_EQ(Memo->toPlainText(), QStringLiteral("first line\nsecond line "));
    EXPECT_EQ(Line->text(), QStringLiteral("a\\nb")) << "a single-line edit takes the text as it stands";
    EXPECT_EQ(Panel->LeftPresses, 1);
    EXPECT_EQ(Panel->OtherPresses, 0);
}

TEST_F(CommandSeamTest, TextInAMemoWithALimitIsCutBeforeItArrives)
{
    TFeedbackForm feedback;
    feedback.show();
    // Tracks the greatest length the memo's document ever held, so text that arrived whole and was
    // cut afterwards would fail the second check.
    const testenv::TLongestDocument longest(feedback.Memo1->document());
    Send("text FeedbackForm.Memo1 " + QByteArray(TFeedbackForm::MemoMaxLength + 2000, 'x') + "\n");
    EXPECT_EQ(feedback.Memo1->toPlainText().size(), TFeedbackForm::MemoMaxLength);
    EXPECT_LE(longest.Length(), TFeedbackForm::MemoMaxLength);
    // A name followed only by a space and a newline clears the memo.
    Send("text FeedbackForm.Memo1 \n");
    EXPECT_EQ(feedback.Memo1->toPlainText().toStdString(), "");
}

TEST_F(CommandSeamTest, GeometryWritesTheScreenRectangleOfAWindowOrAControl)
{
    const QString panelFile = Dir.path() + QStringLiteral("/panel.txt");
    const QString windowFile = Dir.path() + QStringLiteral("/window.txt");
    const QString noneFile = Dir.path() + QStringLiteral("/none.txt");
    Send(QStringLiteral("geometry SeamForm.PanelLike %1\ngeometry SeamForm %2\ngeometry SeamForm.Nothing %3\n")
             .arg(panelFile, windowFile, noneFile)
             .toUtf8());
    auto expected = [](const QWidget* w) {
        const QPoint o = w->mapToGlobal(QPoint(0, 0));
        // The expected line is the global top-left corner, then width and height, comma-separated
        // and ending in a newline.
        return QStringLiteral("%1,%2,%3,%4\n").arg(o.x()).arg(o.y()).arg(w->width()).arg(w->height()).toUtf8();
    };
    EXPECT_EQ(testenv::TFolders::Read(panelFile), expected(Panel));
    EXPECT_EQ(testenv::TFolders::Read(windowFile), expected(Window.get()));
    // An unknown control writes no file at all.
    EXPECT_FALSE(QFile::exists(noneFile));
}

TEST_F(CommandSeamTest, CommandsGoOnWhileAModalBoxIsOpenAndAnswerPressesItsButton)
{
    // A button whose click opens a modal box, as a window's command would.
    auto* opener = new QPushButton(QStringLiteral("Open"), Window.get());
    opener->setObjectName(QStringLiteral("Opener"));
    int answer = -1;
    QObject::connect(opener, &QPushButton::clicked, Window.get(), [&] {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Question box"), QStringLiteral("Go on?"),
            QMessageBox::Yes | QMessageBox::No, Window.get());
        // The Yes button now reads "&Ja". "answer Nein" matches no button and presses nothing, and
        // "answer Ja" matches this button once the ampersand is ignored.
        box.button(QMessageBox::Yes)->setText(QStringLiteral("&Ja"));
        answer = box.exec();
    });

    // The second file is written once the box is open, from inside the box's own loop:
    // the seam must take it and run it there.
    QTimer writer;
    writer.setInterval(25);
    QObject::connect(&writer, &QTimer::timeout, Window.get(), [&] {
        // The file is written only once a message box is the active modal widget and the seam has
        // taken the earlier file.
        if (!qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) || QFile::exists(CommandFile))
            return;
        writer.stop();
        // The text sent to Edit1 beneath the box must not arrive, while the answers must.
        WriteCommands("text SeamForm.Edit1 typed meanwhile\nanswer Nein\nanswer Ja\n");
    });
    writer.start();
    // A seam that stops while the box is open would leave it open for ever.
    QTimer::singleShot(20000, Window.get(), [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    WriteCommands("click SeamForm.Opener\n");
    // Waits at most 400 × 25 ms = 10 s for exec to return.
    for (int i = 0; i < 400 && answer == -1; ++i)
        QTest::qWait(25);
    EXPECT_EQ(answer, QMessageBox::Yes) << "a caption that is not on the box presses nothing";
    EXPECT_TRUE(Line->text().isEmpty()) << "the window beneath the box took input";
}

// While a modal dialog is open the seam reaches that dialog and nothing it blocks: a
// second dialog is not opened from the menu beneath it, and the state lists what was refused.
TEST_F(CommandSeamTest, UnderAModalDialogOnlyTheDialogTakesCommands)
{
    auto* open = new QAction(QStringLiteral("Open"), Window.get());
    open->setObjectName(QStringLiteral("Open1"));
    int opened = 0;
    int dialogClicks = 0;
    QString dialogText;
    int dialogPresses = 0;
    QObject::connect(open, &QAction::triggered, Window.get(), [&] {
        ++opened;
        QDialog dialog(Window.get());
        dialog.setObjectName(QStringLiteral("SeamDialog"));
        auto* layout = new QVBoxLayout(&dialog);
        auto* edit = new QLineEdit(&dialog);
        edit->setObjectName(QStringLiteral("DialogEdit"));
        auto* button = new QPushButton(QStringLiteral("Go"), &dialog);
        button->setObjectName(QStringLiteral("DialogButton"));
        QObject::connect(button, &QPushButton::clicked, &dialog, [&] { ++dialogClicks; });
        auto* panel = new TPressPanel;
        panel->setObjectName(QStringLiteral("DialogPanel"));
        panel->setMinimumSize(40, 40);
        layout->addWidget(edit);
        layout->addWidget(button);
        layout->addWidget(panel);
        // A seam that stops while the dialog is open would leave it open for ever.
        QTimer::singleShot(20000, &dialog, &QDialog::reject);
        dialog.exec();
        dialogText = edit->text();
        dialogPresses = panel->LeftPresses;
    });

    const QString statePath = Dir.path() + QStringLiteral("/state.txt");
    const QStringList refused { "Open1", "text SeamForm.Edit1 beneath", "press SeamForm.PanelLike", "close SeamForm" };
    // "Open1" comes first and again at the head of refused. The first one opens the dialog and
    // blocks in exec. The second and the other window commands arrive while it is open, are
    // refused, and must be listed in order in the state file.
    WriteCommands((refused.mid(0, 1) + refused
        + QStringList { "text SeamDialog.DialogEdit typed", "press SeamDialog.DialogPanel",
            "click SeamDialog.DialogButton", "state " + statePath, "close SeamDialog" })
                      .join(u'\n')
                      .toUtf8());
    // Waits at most 800 × 25 ms = 20 s until the dialog has opened and been closed by "close
    // SeamDialog".
    for (int i = 0; i < 800 && !(opened > 0 && !QApplication::activeModalWidget()); ++i)
        QTest::qWait(25);

    EXPECT_EQ(opened, 1) << "the menu beneath the dialog opened another";
    EXPECT_TRUE(Line->text().isEmpty());
    EXPECT_EQ(Panel->LeftPresses, 0);
    EXPECT_TRUE(Window->isVisible());
    EXPECT_EQ(dialogText, QStringLiteral("typed"));
    EXPECT_EQ(dialogPresses, 1);
    EXPECT_EQ(dialogClicks, 1);
    QString refusedLine;
    // Keeps the last line starting with "refused=" and drops that 8-character prefix. The entries
    // are separated by tabs.
    for (const QString& line : QString::fromUtf8(testenv::TFolders::Read(statePath)).split(u'\n'))
        if (line.startsWith(QStringLiteral("refused=")))
            refusedLine = line.mid(8);
    EXPECT_EQ(refusedLine.split(u'\t'), refused);

    // Once it is closed, the window takes commands again.
    Send("text SeamForm.Edit1 after\n");
    EXPECT_EQ(Line->text(), QStringLiteral("after"));
}

TEST_F(CommandSeamTest, AMenuItemIsChosenWhenHiddenButNotWhenDisabled)
{
    struct Case {
        const char* Name;
        bool Visible;
        bool Enabled;
        bool Chosen;
    };
    const Case cases[] = {
        { "Shown1", true, true, true },
        { "Hidden1", false, true, true },
        { "Disabled1", true, false, false },
        { "HiddenDisabled1", false, false, false },
    };
    std::vector<int> triggered(std::size(cases), 0);
    QByteArray commands;
    for (size_t i = 0; i < std::size(cases); ++i) {
        auto* action = new QAction(QString::fromLatin1(cases[i].Name), Window.get());
        action->setObjectName(QString::fromLatin1(cases[i].Name));
        action->setEnabled(cases[i].Enabled);
        action->setVisible(cases[i].Visible);
        // i is captured by value, so each action counts into its own slot even after the loop has
        // moved on.
        QObject::connect(action, &QAction::triggered, Window.get(), [&triggered, i] { ++triggered[i]; });
        // A line holding only an action's name triggers that action.
        commands += QByteArray(cases[i].Name) + '\n';
    }
    Send(commands);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(triggered[i], cases[i].Chosen ? 1 : 0) << cases[i].Name;
}

} // namespace
