/*
 * Drives the feedback form against a test HTTPS server and checks its layout, its captions, how
 * its panels toggle, its input limits, its validation and the form fields it posts. Before each
 * test the FeedbackWindow fixture sets the application globals and points SKERROW_MAKER_HOST at
 * the trusted server. Its helpers open the form, put text into the memo in each way a user can,
 * click Send, and collect the POSTs the server kept, which Fields then decodes. Tests that
 * translate call Translate before Open. The form is held through a QPointer, so a form that
 * deleted itself reads as closed.
 */
#include "feedback/feedback.h"
#include "app/main.h"
#include "feedback/FeedbackRequest.h"
#include "language/translation.h"
#include "platform/os/AppGlobals.h"
#include "tests/support/ButtonPicture.h"
#include "tests/support/LongestDocument.h"
#include "tests/support/MakerServer.h"
#include "tests/support/QtTestEnv.h"
#include "tests/support/SceneServer.h"

#include <QAction>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <ostream>

// Lets gtest print a rectangle in a failed expectation as "x,y wxh" instead of its raw bytes; for
// example, QRect(3, 3, 257, 40) prints as "3,3 257x40".
inline void PrintTo(const QRect& r, std::ostream* os)
{
    *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}

namespace
{

using skerrow::test::MakerServer;
using skerrow::test::MakerTls;

// The table shows what the pattern accepts: ASCII only, exactly one @, non-empty parts on both
// sides, and at least one dot in the domain. The last label may not end in a dot or a hyphen, and
// spaces and a trailing newline are refused. Labels made only of hyphens and doubled dots still
// pass.
TEST(IsValidEmail, ThePatternAsAWhole)
{
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        { "a@b.c", true },
        { "first.last+tag_x@mail-1.sub-two.example.org", true },
        { "a@---.com", true },
        { "a@b..c", true },
        { "A.B@EXAMPLE.COM", true },
        { "a@b", false },
        { "a@b.c.", false },
        { "a@b.c-", false },
        { "j\xc3\xbc@b.c", false },
        { "a@b\xc3\xbc.c", false },
        { "a@b.\xc3\xa7om", false },
        { "", false },
        { "@b.c", false },
        { "a@.c", false },
        { "a @b.c", false },
        { "a@b.c\n", false },
        { "a@b@c.d", false },
    };
    // Each failure prints its own text, so the address that broke is named.
    for (const auto& c : cases)
        EXPECT_EQ(IsValidEmail(QString::fromUtf8(c.text)), c.valid) << c.text;
}

// The form decoding a server does, on the raw body the test server kept.
std::map<QString, QString> Fields(const std::string& body, QStringList* order = nullptr)
{
    std::map<QString, QString> fields;
    for (QByteArray item : QByteArray::fromStdString(body).split('&')) {
        // Plus signs become spaces before percent-decoding, so a literal plus sent as %2B survives
        // as a plus.
        item.replace('+', ' ');
        const qsizetype eq = item.indexOf('=');
        const QString name = QString::fromUtf8(QByteArray::fromPercentEncoding(item.left(eq)));
        // A repeated name keeps its last value in the map, but order records every occurrence, so
        // a duplicated field still breaks the order check.
        fields[name] = QString::fromUtf8(QByteArray::fromPercentEncoding(item.mid(eq + 1)));
        if (order)
            order->append(name);
    }
    return fields;
}

class FeedbackWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testenv::App();
        // These are the exact strings the tests compare against. The window title is AppProduct
        // plus the "feedback" caption ("Skerrow feedback"), and appname and version are posted as
        // "Quelbar - Skerrow" and "2.1".
        AppProduct = "Skerrow";
        AppTitle = "Quelbar - Skerrow";
        AppVersion = "2.1";
        // Cleared so that a language set by an earlier test does not carry into this one;
        // Translate sets both again when a test wants German.
        LanguageFilePath.clear();
        LanguageStrings.clear();
        qputenv("SKERROW_CA_FILE", QByteArray::fromStdString(MakerServer::CaFile()));
        // Every test starts against the trusted HTTPS server unless it calls UseServer again
        // before Open.
        UseServer(https);
    }
    void TearDown() override
    {
        // Deleting a null QPointer does nothing, so this works whether the form closed itself, a
        // test deleted it, or it is still open.
        delete form.data();
        LanguageFilePath.clear();
        LanguageStrings.clear();
        // Unset so that no later test program in the same process inherits the test hosts.
        qunsetenv("SKERROW_MAKER_HOST");
        qunsetenv("SKERROW_CA_FILE");
    }
    void UseServer(const MakerServer& server)
    {
        qputenv("SKERROW_MAKER_HOST", QByteArray::fromStdString(server.Host()));
    }
    void Translate(const QStringList& lines)
    {
        LanguageFilePath = "German.lang.txt";
        LanguageStrings = lines;
    }
    // Each call makes a new form and repoints the QPointer; loops that keep a form open delete it
    // themselves before calling Open again.
    TFeedbackForm* Open()
    {
        form = new TFeedbackForm();
        form->show();
        form->activateWindow();
        // Waits until the window is exposed so that key and mouse events land on a mapped window.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.data()));
        return form.data();
    }
    // Typed key by key, as a user would; Enter for each line break.
    void Type(QWidget* w, const QString& text)
    {
        w->setFocus();
        for (const QChar c : text) {
            if (c == '\n')
                QTest::keyClick(w, Qt::Key_Return);
            else if (c.unicode() > 32 && c.unicode() < 127)
                QTest::keyClick(w, char(c.unicode()));
            else
                QTest::sendKeyEvent(
                    QTest::Click, w, c == ' ' ? Qt::Key_Space : Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
    // The memo holding count characters, the cursor at their end.
    void Fill(int count)
    {
        // setPlainText fills the memo in one step rather than key by key, and the cursor at the
        // end makes the next insertion append.
        form->Memo1->setPlainText(QString(count, 'm'));
        form->Memo1->moveCursor(QTextCursor::End);
        form->Memo1->setFocus();
    }
    // Through the clipboard and Ctrl+V, as the user pastes.
    void Paste(const QString& text)
    {
        // This replaces the system clipboard's text, so a later paste in the same process sees it.
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(form->Memo1, Qt::Key_V, Qt::ControlModifier);
    }
    // Dragged from elsewhere and dropped on the middle of the memo.
    void Drop(const QString& text)
    {
        QMimeData data;
        data.setText(text);
        // In a scroll area the viewport, not the memo itself, receives drag events; the drop point
        // is the viewport's centre, inside the existing text.
        QWidget* area = form->Memo1->viewport();
        const QPoint at = area->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(area, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(area, &move);
        // A drop is only meaningful if the move was accepted; asserting here makes a refused drag
        // fail loudly instead of quietly inserting nothing.
        ASSERT_TRUE(move.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(area, &drop);
    }
    enum class Way { Typed, Pasted, Dropped, Composed };
    void Insert(Way way, const QString& text)
    {
        switch (way) {
        case Way::Typed:
            Type(form->Memo1, text);
            break;
        case Way::Pasted:
            Paste(text);
            break;
        case Way::Dropped:
            Drop(text);
            break;
        case Way::Composed:
            Compose(text);
            break;
        }
    }
    // Committed by an input method.
    void Compose(const QString& text)
    {
        // A commit string with no preedit inserts its text at the cursor in one step, which is the
        // path an input method takes.
        QInputMethodEvent event;
        event.setCommitString(text);
        QCoreApplication::sendEvent(form->Memo1, &event);
    }
    // A click runs the whole send before returning: the checks that follow read the posts and the
    // recorded boxes straight away.
    void Send() { QTest::mouseClick(form->BitBtn1, Qt::LeftButton); }
    bool Closed()
    {
        // A form that closes itself is only freed when deferred deletes run, so flushing them
        // first makes the QPointer null exactly when the form closed and freed itself.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return form.isNull();
    }
    std::vector<skerrow::test::RecordedRequest> Posts(const MakerServer& server) const
    {
        // Only POST requests are kept, leaving out any other methods the server recorded.
        std::vector<skerrow::test::RecordedRequest> posts;
        for (const auto& r : server.Requests())
            if (r.Method == "POST")
                posts.push_back(r);
        return posts;
    }

    // One trusted TLS server serves the whole fixture, so in a loop it keeps the requests of
    // earlier cases; tests therefore look at the last post or compare counts.
    MakerServer https { MakerTls::Trusted };
    // The pointer becomes null when the form deletes itself, which Closed and TearDown rely on.
    QPointer<TFeedbackForm> form;
};

TEST_F(FeedbackWindow, BuiltAsTheUserSeesIt)
{
    Open();
    EXPECT_EQ(form->windowTitle(), "Skerrow feedback");
    EXPECT_EQ(form->size(), QSize(525, 326));
    // Equal minimum and maximum sizes keep the window fixed at 525 x 326.
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    EXPECT_EQ(form->Panel4->Caption(), "I like it!");
    EXPECT_EQ(form->Panel5->Caption(), "I dislike it!");
    EXPECT_EQ(form->Label1->text(), "We would really appreciate your feedback.");
    EXPECT_EQ(form->Label2->text(), "What did you like or dislike?");
    EXPECT_EQ(form->Label3->text(), "Include my e-mail:");
    EXPECT_EQ(form->BitBtn1->text(), "Send");
    EXPECT_FALSE(form->BitBtn1->icon().isNull());
    EXPECT_FALSE(form->Image1->pixmap().isNull());
    EXPECT_FALSE(form->Image2->pixmap().isNull());
    EXPECT_FALSE(form->BitBtn1->autoDefault());
    // Every designer name must be findable, because the Escape test looks up widgets by these
    // names.
    for (const char* name : { "Panel1", "Panel2", "Panel3", "Panel4", "Panel5", "Image1", "Image2", "Label1", "Label2",
             "Label3", "Memo1", "Edit1", "BitBtn1" })
        EXPECT_NE(form->findChild<QWidget*>(name), nullptr) << name;
    // Memo, e-mail box, Send: the tab order, starting in the memo.
    EXPECT_TRUE(form->Memo1->hasFocus());
    // Tab from the memo moves focus on rather than inserting a tab.
    QTest::keyClick(form->Memo1, Qt::Key_Tab);
    EXPECT_TRUE(form->Edit1->hasFocus());
    QTest::keyClick(form->Edit1, Qt::Key_Tab);
    EXPECT_TRUE(form->BitBtn1->hasFocus());
    EXPECT_EQ(form->Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

TEST_F(FeedbackWindow, TogglePanelsAndSendSitWhereTheDesignPutsThem)
{
    Open();
    // Inside Panel3 (525 x 46): the dislike panel 256 wide at the right, the like panel
    // filling the rest, each with 3 px around it.
    EXPECT_EQ(form->Panel3->geometry(), QRect(0, 0, 525, 46));
    // Layout arithmetic: 3 + 257 = 260, then two 3 px margins make a 6 px gap to 266, and 266 +
    // 256 = 522 leaves 3 px before 525.
    EXPECT_EQ(form->Panel4->geometry(), QRect(3, 3, 257, 40));
    EXPECT_EQ(form->Panel5->geometry(), QRect(266, 3, 256, 40));
    // Send is 172 px wide with its right edge 3 px inside 525, so it starts at x = 350.
    EXPECT_EQ(form->BitBtn1->geometry(), QRect(525 - 3 - 172, 3, 172, 33));
    // The envelope 5 px from the button's left edge, centred in its height, and the
    // caption not moved by it.
    const QRect painted = testenv::PaintedPicture(form->BitBtn1);
    // (33 - 16) / 2 = 8 in integer division, so the 16 x 16 icon place is at (5, 8).
    const QRect place(5, (33 - 16) / 2, 16, 16);
    EXPECT_TRUE(place.contains(painted)) << testing::PrintToString(painted);
    // The painted area must hold the icon's whole visible part moved into place, so a cropped or
    // shifted icon fails.
    EXPECT_TRUE(
        painted.contains(testenv::VisiblePart(form->BitBtn1->icon(), QSize(16, 16)).translated(place.topLeft())));
}

TEST_F(FeedbackWindow, CaptionsFromTheLoadedLanguage)
{
    Translate({ "{feedback}R\u00fcckmeldung", "{I like it!}Gef\u00e4llt mir!", "{Send}Senden" });
    Open();
    // The title is the product name followed by the translated "feedback".
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Skerrow R\u00fcckmeldung"));
    EXPECT_EQ(form->Panel4->Caption(), QString::fromUtf8("Gef\u00e4llt mir!"));
    EXPECT_EQ(form->Panel5->Caption(), "I dislike it!");
    EXPECT_EQ(form->BitBtn1->text(), "Senden");
}

TEST_F(FeedbackWindow, AtMostOnePanelSelectedByTheLeftButton)
{
    Open();
    const QColor face = QApplication::palette().color(QPalette::Button);
    const QColor highlight = QApplication::palette().color(QPalette::Highlight);
    // Press and release are sent separately, so the panel sees a whole click with the chosen
    // button.
    auto press = [&](QWidget* w, Qt::MouseButton b = Qt::LeftButton) {
        QTest::mousePress(w, b);
        QTest::mouseRelease(w, b);
    };
    auto state = [&] { return std::pair(form->Panel4->Selected(), form->Panel5->Selected()); };

    EXPECT_EQ(state(), std::pair(false, false));
    // Right and middle buttons leave both panels unselected.
    press(form->Panel4, Qt::RightButton);
    press(form->Image1, Qt::MiddleButton);
    EXPECT_EQ(state(), std::pair(false, false));
    // Clicking the picture inside a panel selects that panel just as clicking the panel does.
    press(form->Image1);
    EXPECT_EQ(state(), std::pair(true, false));
    EXPECT_EQ(form->Panel4->palette().color(QPalette::Window), highlight);
    EXPECT_EQ(
        form->Panel4->palette().color(QPalette::WindowText), QApplication::palette().color(QPalette::HighlightedText));
    EXPECT_EQ(form->Panel4->frameShadow(), QFrame::Sunken);
    // Selecting the other panel clears the first, so at most one is ever selected; the cleared
    // panel returns to the button colours and a raised frame.
    press(form->Panel5);
    EXPECT_EQ(state(), std::pair(false, true));
    EXPECT_EQ(form->Panel4->palette().color(QPalette::Window), face);
    EXPECT_EQ(form->Panel4->palette().color(QPalette::WindowText), QApplication::palette().color(QPalette::WindowText));
    EXPECT_EQ(form->Panel4->frameShadow(), QFrame::Raised);
    // Clicking the selected panel's picture deselects it, leaving neither panel selected.
    press(form->Image2);
    EXPECT_EQ(state(), std::pair(false, false));
    press(form->Panel4);
    // A right press does not undo the left-click selection.
    press(form->Panel4, Qt::RightButton);
    EXPECT_EQ(state(), std::pair(true, false));
    // A second left click on the same panel deselects it.
    press(form->Panel4);
    EXPECT_EQ(state(), std::pair(false, false));
}

TEST_F(FeedbackWindow, FieldsInOrderWithTheComposedText)
{
    struct Case {
        bool like, dislike, translated;
        QString memo, email;
        QString feedback;
        std::optional<QString> sentEmail;
    };
    // Case one: surrounding spaces and blank lines are trimmed, the inner break is sent as CR LF,
    // and with no panel chosen there is no prefix. Case two: the English panel caption and a lone
    // CR come first, and the trimmed address is sent last. Case four: the translation follows in
    // parentheses, and & = % survive encoding. Case five: an empty translation adds nothing.
    const Case cases[] = {
        { false, false, false, "  Nice program\nsecond line\n\n ", "", "Nice program\r\nsecond line", std::nullopt },
        { true, false, false, "Works", " me@example.org ", "I like it!\rWorks", "me@example.org" },
        { false, true, false, "Crashes", "", "I dislike it!\rCrashes", std::nullopt },
        { true, false, true, QString::fromUtf8("Gut & sch\u00f6n = 100%"), "",
            QString::fromUtf8("I like it! (Gef\u00e4llt mir!)\rGut & sch\u00f6n = 100%"), std::nullopt },
        { false, true, true, "x", "", "I dislike it!\rx", std::nullopt },
    };
    for (const Case& c : cases) {
        // The translation must be in place before Open, because the form takes its captions when
        // it is built.
        if (c.translated)
            Translate({ "{I like it!}Gef\u00e4llt mir!", "{I dislike it!}" });
        testenv::TDialogRecorder dialogs;
        Open();
        if (c.like)
            QTest::mouseClick(form->Panel4, Qt::LeftButton);
        if (c.dislike)
            QTest::mouseClick(form->Panel5, Qt::LeftButton);
        Type(form->Memo1, c.memo);
        Type(form->Edit1, c.email);
        const size_t before = https.Requests().size();
        Send();
        const auto posts = Posts(https);
        ASSERT_EQ(posts.size(), before + 1) << c.memo.toStdString();
        QStringList order;
        const auto fields = Fields(posts.back().Body, &order);
        QStringList expectedOrder = { "cmd", "appname", "version", "feedback" };
        if (c.sentEmail)
            expectedOrder.append("email");
        // Field order is part of what the server receives: cmd, appname, version and feedback,
        // then email only when an address was given.
        EXPECT_EQ(order, expectedOrder);
        EXPECT_EQ(fields.at("cmd"), "feedback");
        EXPECT_EQ(fields.at("appname"), "Quelbar - Skerrow");
        EXPECT_EQ(fields.at("version"), "2.1");
        EXPECT_EQ(fields.at("feedback"), c.feedback);
        if (c.sentEmail) {
            EXPECT_EQ(fields.at("email"), *c.sentEmail);
        }
        EXPECT_EQ(posts.back().Path, "/php/feedback.php");
        ASSERT_EQ(dialogs.Requests.size(), 1u);
        EXPECT_EQ(dialogs.Requests[0].Caption, "Success");
        // After a success the form has closed and freed itself, so the next iteration's Open
        // starts from scratch.
        EXPECT_TRUE(Closed());
        // Resets the language path before the next case opens its form.
        LanguageFilePath.clear();
    }
}

TEST_F(FeedbackWindow, OnlyAnExactOkCountsAsDelivered)
{
    const struct {
        const char* reply;
        bool delivered;
    } cases[] = { { "OK", true }, { " OK\r\n", true }, { "\r\n\r\nOK\n\n", true }, { "ok", false }, { "OKAY", false },
        { "OK!", false }, { "O\r\nK", false }, { "", false } };
    for (const auto& c : cases) {
        // Each case sets its own reply before opening the form, so the previous case's reply does
        // not linger.
        https.SetReply(200, c.reply);
        testenv::TDialogRecorder dialogs;
        Open();
        Type(form->Memo1, "hello");
        Type(form->Edit1, "me@example.org");
        QTest::mouseClick(form->Panel5, Qt::LeftButton);
        Send();
        ASSERT_EQ(dialogs.Requests.size(), 1u) << c.reply;
        const auto& box = dialogs.Requests[0];
        if (c.delivered) {
            EXPECT_EQ(box.Caption, "Success");
            // The two sentences are joined by two bare CRs, not CR LF.
            EXPECT_EQ(box.Text, "Your feedback is received.\r\rThank you!");
            EXPECT_EQ(box.Icon, QMessageBox::Information);
            EXPECT_TRUE(Closed()) << c.reply;
        } else {
            EXPECT_EQ(box.Caption, "Failure");
            EXPECT_EQ(
                box.Text, "Something went wrong. Your feedback could not be delivered.\r\rPlease try again later.");
            EXPECT_EQ(box.Icon, QMessageBox::Critical);
            // A failed delivery keeps the form open with the memo, the address and the panel
            // choice intact, so the user can send again.
            ASSERT_FALSE(Closed()) << c.reply;
            EXPECT_EQ(form->Memo1->toPlainText(), "hello");
            EXPECT_EQ(form->Edit1->text(), "me@example.org");
            EXPECT_TRUE(form->Panel5->Selected());
            // The form is still open after a failure, so it is deleted before the next iteration
            // opens another.
            delete form.data();
        }
    }
}

TEST_F(FeedbackWindow, TranslatedBoxes)
{
    Translate(
        { "{Success}Erfolg", "{Thank you!}Danke!", "{Failure}Fehler", "{Invalid e-mail address!}Falsche Adresse!" });
    testenv::TDialogRecorder dialogs;
    Open();
    Type(form->Memo1, "hello");
    // An address that fails the pattern gives the failure box and no post.
    Type(form->Edit1, "not an address");
    Send();
    Type(form->Edit1, QString());
    // Typing an empty string changes nothing, so clear empties the address and the second Send
    // goes without one.
    form->Edit1->clear();
    Send();
    ASSERT_EQ(dialogs.Requests.size(), 2u);
    EXPECT_EQ(dialogs.Requests[0].Caption, "Fehler");
    EXPECT_EQ(dialogs.Requests[0].Text, "Falsche Adresse!");
    EXPECT_EQ(dialogs.Requests[1].Caption, "Erfolg");
    // Only "Thank you!" is translated; the first sentence has no pair and stays English, and the
    // \r\r join is kept.
    EXPECT_EQ(dialogs.Requests[1].Text, "Your feedback is received.\r\rDanke!");
}

TEST_F(FeedbackWindow, NothingSentForAnEmptyMessageOrABadAddress)
{
    testenv::TDialogRecorder dialogs;
    Open();
    QTest::mouseClick(form->Panel4, Qt::LeftButton);
    // Text made only of spaces and line breaks counts as empty even with a panel selected: no box
    // appears, nothing is posted, and focus returns to the memo.
    Type(form->Memo1, "  \n \n  ");
    // Focus is moved to Send first, so the focus checks afterwards prove that the refusal moved
    // it.
    form->BitBtn1->setFocus();
    Send();
    EXPECT_TRUE(dialogs.Requests.empty());
    EXPECT_TRUE(form->Memo1->hasFocus());

    form->Memo1->clear();
    Type(form->Memo1, "hello");
    Type(form->Edit1, QString::fromUtf8("j\u00fcrgen@example.org"));
    form->BitBtn1->setFocus();
    Send();
    ASSERT_EQ(dialogs.Requests.size(), 1u);
    EXPECT_EQ(dialogs.Requests[0].Caption, "Failure");
    EXPECT_EQ(dialogs.Requests[0].Text, "Invalid e-mail address!");
    EXPECT_EQ(dialogs.Requests[0].Icon, QMessageBox::Critical);
    EXPECT_TRUE(form->Edit1->hasFocus());
    EXPECT_FALSE(Closed());
    // Neither refusal reached the server.
    EXPECT_TRUE(Posts(https).empty());
}

TEST_F(FeedbackWindow, PlainHttpAfterAFailedSecureAttempt)
{
    MakerServer http;
    // With the host pointed at a server built without TLS settings, a post arriving there followed
    // by a Success box shows that the form fell back to plain HTTP.
    UseServer(http);
    testenv::TDialogRecorder dialogs;
    Open();
    Type(form->Memo1, "over plain http");
    Send();
    const auto posts = Posts(http);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(Fields(posts[0].Body).at("feedback"), "over plain http");
    ASSERT_EQ(dialogs.Requests.size(), 1u);
    EXPECT_EQ(dialogs.Requests[0].Caption, "Success");
    EXPECT_TRUE(Closed());
}

TEST_F(FeedbackWindow, ServerThatNeverAnswersGivesTheFailureBoxInTime)
{
    skerrow::test::SilentPort silent;
    // The host is given as address:port, so the form connects to a port that never answers.
    qputenv("SKERROW_MAKER_HOST", "127.0.0.1:" + QByteArray::number(silent.Port()));
    testenv::TDialogRecorder dialogs;
    Open();
    Type(form->Memo1, "anyone there?");
    const auto start = std::chrono::steady_clock::now();
    Send();
    // Two attempts of connection plus response time-out, with room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(40));
    ASSERT_EQ(dialogs.Requests.size(), 1u);
    EXPECT_EQ(dialogs.Requests[0].Caption, "Failure");
    // No override cursor is left behind once the failure box has been shown.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    ASSERT_FALSE(Closed());
    EXPECT_EQ(form->Memo1->toPlainText(), "anyone there?");
}

TEST_F(FeedbackWindow, InputStopsAtTheMaximumLengths)
{
    Open();
    Type(form->Edit1, QString(105, 'e'));
    // The address box stops at 100 characters, so the last 5 are dropped.
    EXPECT_EQ(form->Edit1->text().size(), 100);
    Fill(9990);
    Type(form->Memo1, "xyz");
    Paste(QString(20, 'p'));
    QTest::keyClicks(form->Memo1, "xyz");
    // 9990 + "xyz" = 9993. The 20-character paste then fits only 7 to reach 10000, and the last
    // "xyz" is refused entirely.
    EXPECT_EQ(form->Memo1->toPlainText(), QString(9990, 'm') + "xyzppppppp");
}

// Every way text goes into the memo is cut before the document holds it: a paste of a
// megabyte never reaches the document's layout, and no cut is left for undo to replay.
TEST_F(FeedbackWindow, EveryInsertionIsCutToTheLimitBeforeItArrives)
{
    // One emoji is a surrogate pair, two UTF-16 units.
    const QString emoji = QString::fromUtf8("\U0001F600");
    const struct {
        const char* name;
        int filled;
        bool selectAll;
        Way way;
        QString text;
        QString end; // the memo's last characters afterwards
        int added; // characters of text that went in
    } cases[] = {
        { "typed", 9990, false, Way::Typed, QString(20, 'p'), QString(10, 'p'), 10 },
        { "pasted", 9990, false, Way::Pasted, QString(20000, 'p'), QString(10, 'p'), 10 },
        { "pasted a megabyte", 0, false, Way::Pasted, QString(1100000, 'p'), QString(10, 'p'), 10000 },
        { "pasted over all", 10000, true, Way::Pasted, QString(20000, 'p'), QString(10, 'p'), 10000 },
        { "pasted CR LF", 9996, false, Way::Pasted, "ab\r\ncd", "mab\nc", 4 },
        { "half a character", 9999, false, Way::Pasted, emoji + emoji, "mm", 0 },
        { "dropped", 9990, false, Way::Dropped, QString(20000, 'p'), {}, 10 },
        { "input method", 9990, false, Way::Composed, QString(20, 'p'), QString(10, 'p'), 10 },
        { "line break when full", 10000, false, Way::Typed, "\n", "mm", 0 },
    };
    for (const auto& c : cases) {
        Open();
        Fill(c.filled);
        if (c.selectAll)
            form->Memo1->selectAll();
        // Watches the document's length throughout the insertion, so text that was inserted whole
        // and cut afterwards would show up here.
        const testenv::TLongestDocument longest(form->Memo1->document());
        Insert(c.way, c.text);
        const QString memo = form->Memo1->toPlainText();
        EXPECT_LE(longest.Length(), TFeedbackForm::MemoMaxLength) << c.name;
        // Pasting over a full selection replaces every m, so none are kept.
        const int kept = c.selectAll ? 0 : c.filled;
        EXPECT_EQ(memo.size(), kept + c.added) << c.name;
        // The count of m's proves that no existing character was replaced or lost.
        EXPECT_EQ(memo.count(u'm'), kept) << c.name;
        if (!c.end.isEmpty()) {
            EXPECT_TRUE(memo.endsWith(c.end)) << c.name;
        }
        // Each case deletes its form before the next Open.
        delete form.data();
    }
}

TEST_F(FeedbackWindow, UndoTakesBackACutPasteInOneStep)
{
    Open();
    Type(form->Memo1, "typed first");
    Paste(QString(20000, 'p'));
    // 11 typed characters leave room for 9989 p's.
    const QString cut = "typed first" + QString(10000 - 11, 'p');
    EXPECT_TRUE(form->Memo1->toPlainText() == cut);
    // One Ctrl+Z takes back the whole cut paste, not one piece at a time.
    QTest::keyClick(form->Memo1, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(form->Memo1->toPlainText().toStdString(), "typed first");
    // Redo brings back the cut text, not the full 20000 characters.
    QTest::keyClick(form->Memo1, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(form->Memo1->toPlainText() == cut);
}

TEST_F(FeedbackWindow, AFullMemoStillLetsTabAndEscapeThrough)
{
    Open();
    Fill(TFeedbackForm::MemoMaxLength);
    // At the limit, Tab still moves focus and Escape still closes the form.
    QTest::keyClick(form->Memo1, Qt::Key_Tab);
    EXPECT_TRUE(form->Edit1->hasFocus());
    form->Memo1->setFocus();
    QTest::keyClick(form->Memo1, Qt::Key_Escape);
    EXPECT_TRUE(Closed());
}

TEST_F(FeedbackWindow, EscapeClosesFromTheMemoTheAddressAndSend)
{
    // Escape closes the form from each of the three focusable widgets.
    for (const char* name : { "Memo1", "Edit1", "BitBtn1" }) {
        Open();
        auto* w = form->findChild<QWidget*>(name);
        w->setFocus();
        QTest::keyClick(w, Qt::Key_Escape);
        EXPECT_TRUE(Closed()) << name;
    }
}

TEST_F(FeedbackWindow, MenuItemOpensAModalWindowThatFreesItself)
{
    testenv::TFolders folders;
    testenv::TDialogRecorder dialogs;
    auto app = std::make_unique<TAppForm>();
    AppTitle = "Quelbar - Skerrow";
    AppVersion = "2.1";
    QPointer<TFeedbackForm> seen;
    bool wasModal = false;
    // trigger shows the form modally and returns only after it closes, so the checks and clicks
    // run in a zero-delay timer that fires inside the modal loop.
    QTimer::singleShot(0, [&] {
        seen = FeedbackForm;
        ASSERT_TRUE(seen);
        wasModal = seen->isModal() && QApplication::activeModalWidget() == seen;
        QTest::keyClicks(seen->Memo1, "from the menu");
        QTest::mouseClick(seen->BitBtn1, Qt::LeftButton);
    });
    app->SendFeedback1->trigger();
    EXPECT_TRUE(wasModal);
    // The form frees itself with a deferred delete; flushing it must clear both the local pointer
    // and the global FeedbackForm.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(seen.isNull());
    EXPECT_TRUE(FeedbackForm.isNull());
    const auto posts = Posts(https);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(Fields(posts[0].Body).at("feedback"), "from the menu");
    ASSERT_EQ(dialogs.Requests.size(), 1u);
    EXPECT_EQ(dialogs.Requests[0].Caption, "Success");
}

} // namespace
