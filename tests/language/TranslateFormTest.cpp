/*
 * Drives the language window through a fixture that fills a "Languages" folder, loads a language
 * as start-up does, and opens the window with a host whose SetLanguageFile and Terminate callbacks
 * record into Chosen, ScriptExistedWhenChosen and Terminated. Tests pick list items as a user
 * would and press OK. The restart question and any error box are answered through a dialog hook,
 * and web pages and program starts go to a shell hook. SetUp fixes the locale variables, the maker
 * host and AppDataPath, and TearDown undoes these along with the hooks.
 */
#include "language/translateform.h"

#include "language/LanguageFile.h"
#include "language/LanguagePictures.h"
#include "language/translation.h"
#include "platform/os/AppGlobals.h"
#include "platform/ui/Shell.h"

#include "tests/support/ButtonPicture.h"
#include "tests/support/BytesRead.h"
#include "tests/support/QtTestEnv.h"

#include <QAbstractItemView>
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <ostream>
#include <vector>

// gtest uses these overloads to show QString and QRect values in failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// A rectangle at 5,8 with size 16 by 16 prints as "5,8 16x16".
inline void PrintTo(const QRect& r, std::ostream* os)
{
    *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}

namespace
{

// A program folder whose "Languages" folder each test fills, a data folder, and a host
// that records what the window asks of the main window.
class TranslateFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testenv::App();
        // With LANGUAGE, LC_ALL and LC_MESSAGES cleared and LANG set to C, every test sees the
        // same locale settings.
        for (const char* v : { "LANGUAGE", "LC_ALL", "LC_MESSAGES" })
            unsetenv(v);
        setenv("LANG", "C", 1);
        setenv("SKERROW_MAKER_HOST", "www.maker.test", 1);
        ASSERT_TRUE(QDir().mkpath(Data()));
        // The trailing slash matters because the script's path is this value with "start.sh"
        // appended, as the error test checks.
        AppDataPath = Data() + u'/';
    }
    void TearDown() override
    {
        ui::SetShellHook(nullptr);
        // Dialogs are refused again so a hook left by a test cannot answer boxes in the next one.
        testenv::RefuseDialogs();
        unsetenv("SKERROW_MAKER_HOST");
        AppDataPath.clear();
    }

    QString Languages() const { return Folders.Program() + "/Languages"; }
    QString Data() const { return Folders.Root.path() + "/data"; }
    void WriteLanguage(const QString& name, const QByteArray& bytes)
    {
        // The folder is made only when a file is written, so a test that writes none has no
        // "Languages" folder at all.
        QDir().mkpath(Languages());
        testenv::TFolders::Write(Languages() + u'/' + name, bytes);
    }
    // German and French, German loaded as at start-up.
    void GermanAndFrench()
    {
        WriteLanguage("German.lang.txt",
            "{Language}Sprache\r\n{User Interface Language:}Sprache der Oberfl\xC3\xA4"
            "che:\r\n{Translated by:}\xC3\x9C"
            "bersetzt von:\r\n{OK}Gut\r\n{Contribute to Translation}Beim \xC3\x9C"
            "bersetzen helfen\r\n{Copy}Kopieren\r\n{Select All}Alles markieren\r\n{Restart Application?}Neu "
            "starten?\r\n{Confirmation}Best\xC3\xA4tigung\r\n{Yes}Ja\r\n{No}Nein\r\n"
            "{INFO:Translated By}Anna Albrecht,Bernd Brandt\r\n");
        WriteLanguage("French.lang.txt", "{INFO:Translated By}Claire Caron\n{Yes}Oui\n");
        // After loading, LanguageName holds the name without ".lang.txt", e.g. "German".
        LoadLanguage("German.lang.txt");
        ASSERT_EQ(LanguageName, "German");
    }

    // Each Open builds a new host, so callbacks from earlier windows still write into the same
    // fixture counters.
    std::unique_ptr<TTranslateForm> Open()
    {
        TTranslateFormHost host;
        host.SetLanguageFile = [this](const QString& f) {
            Chosen.push_back(f);
            // Records whether start.sh exists at the moment the choice is handed to the host.
            ScriptExistedWhenChosen = QFileInfo::exists(Data() + "/start.sh");
        };
        host.Terminate = [this] { ++Terminated; };
        // ProgramFile is copied here, so a test that changes it must do so before Open.
        host.ProgramFile = ProgramFile;
        auto form = std::make_unique<TTranslateForm>(std::move(host));
        form->show();
        return form;
    }
    static QStringList Items(const TTranslateForm& form)
    {
        QStringList items;
        for (int i = 0; i < form.ComboBox1->count(); ++i)
            items << form.ComboBox1->itemText(i);
        return items;
    }
    // Chooses an item as the user does: the list's selection raises the change handler.
    static void Choose(TTranslateForm& form, const QString& item)
    {
        const int at = form.ComboBox1->findText(item);
        // An ASSERT in a void helper ends only the helper, and the caller carries on.
        ASSERT_GE(at, 0) << item.toStdString();
        // setCurrentIndex alone does not emit activated, which the form listens to, so the signal
        // is emitted by hand.
        form.ComboBox1->setCurrentIndex(at);
        emit form.ComboBox1->activated(at);
    }
    static QString Credits(const TTranslateForm& form) { return form.RichEdit1->toPlainText(); }
    // Chooses French, presses OK and answers every box with Yes; the boxes that were asked.
    static std::vector<ui::DialogRequest> RestartInFrench(TTranslateForm& form)
    {
        Choose(form, "French");
        std::vector<ui::DialogRequest> asked;
        // Every box is answered Yes, error boxes included, until RefuseDialogs restores refusal
        // after the click.
        ui::SetDialogHook([&](const ui::DialogRequest& r) {
            asked.push_back(r);
            return ui::DialogAnswer { QMessageBox::Yes, {} };
        });
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        testenv::RefuseDialogs();
        return asked;
    }

    testenv::TFolders Folders;
    QString ProgramFile = QStringLiteral("/opt/skerrow/skerrow");
    // Each file name passed to SetLanguageFile, in order.
    std::vector<QString> Chosen;
    bool ScriptExistedWhenChosen = false;
    // The number of Terminate calls.
    int Terminated = 0;
};

TEST_F(TranslateFormTest, WithoutALanguagesFolderOnlyEnglishWithTheMakerAsCreditsAndOkCloses)
{
    // An empty name loads no language file, leaving the built-in English.
    LoadLanguage("");
    auto form = Open();
    EXPECT_EQ(form->windowTitle(), "Language");
    EXPECT_EQ(form->size(), QSize(622, 227));
    EXPECT_EQ(Items(*form), QStringList { "English" });
    EXPECT_EQ(form->ComboBox1->currentText(), "English");
    EXPECT_EQ(LanguagePictureIndex(form->ComboBox1->currentText()), LanguagePicture::English);
    EXPECT_EQ(Credits(*form), "Quelbar");
    EXPECT_EQ(InitialLanguage, "English");

    // OK with the initial language still chosen closes the window without asking, choosing or
    // ending the program.
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(Chosen.empty());
    EXPECT_EQ(Terminated, 0);
}

TEST_F(TranslateFormTest, OkShowsItsTickFivePixelsFromTheLeftEdge)
{
    LoadLanguage("");
    auto form = Open();
    ASSERT_EQ(form->Button1->size(), QSize(172, 33));
    // Painted there, centred in the height, and the caption not moved by it.
    const QRect painted = testenv::PaintedPicture(form->Button1);
    // (33 - 16) / 2 = 8, so the tick must lie within x 5 to 20 and y 8 to 23 and cover the icon's
    // visible part moved there.
    const QRect place(5, (33 - 16) / 2, 16, 16);
    EXPECT_TRUE(place.contains(painted)) << testing::PrintToString(painted);
    EXPECT_TRUE(
        painted.contains(testenv::VisiblePart(form->Button1->icon(), QSize(16, 16)).translated(place.topLeft())));
}

TEST_F(TranslateFormTest, ListsTheLanguagesSortedWithTheLoadedOneChosenAndItsCaptions)
{
    GermanAndFrench();
    auto form = Open();
    // The list is sorted by name with the built-in English sorted in among the files' names.
    EXPECT_EQ(Items(*form), (QStringList { "English", "French", "German" }));
    EXPECT_EQ(form->ComboBox1->currentText(), "German");
    EXPECT_EQ(InitialLanguage, "German");
    // The comma in "Anna Albrecht,Bernd Brandt" splits the credits into two lines.
    EXPECT_EQ(Credits(*form), "Anna Albrecht\nBernd Brandt");
    EXPECT_EQ(form->windowTitle(), "Sprache");
    EXPECT_EQ(form->Label1->text(), "Sprache der Oberfl\u00E4che:");
    EXPECT_EQ(form->Label2->text(), "\u00DCbersetzt von:");
    EXPECT_EQ(form->Button1->text(), "Gut");
    EXPECT_EQ(form->Label3->text(), "Beim \u00DCbersetzen helfen");
    EXPECT_EQ(form->Copy1->text(), "Kopieren");
    EXPECT_EQ(form->SelectAll1->text(), "Alles markieren");

    QTest::mouseClick(form->Button1, Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(TranslateFormTest, AnsweringNoKeepsTheWindowOpenAndOkAsksAgain)
{
    GermanAndFrench();
    auto form = Open();
    // The arrow key in the closed list is the user's choice too.
    form->ComboBox1->setFocus();
    // Up from German in the sorted list selects French.
    QTest::keyClick(form->ComboBox1, Qt::Key_Up);
    ASSERT_EQ(form->ComboBox1->currentText(), "French");
    EXPECT_EQ(Credits(*form), "Claire Caron");

    std::vector<ui::DialogRequest> asked;
    ui::SetDialogHook([&](const ui::DialogRequest& r) {
        asked.push_back(r);
        return ui::DialogAnswer { QMessageBox::No, {} };
    });
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    ASSERT_EQ(asked.size(), 1u);
    // The question's caption, text and buttons come from the loaded German file, not from the
    // French one just chosen.
    EXPECT_EQ(asked[0].Caption, "Best\u00E4tigung");
    EXPECT_EQ(asked[0].Text, "Neu starten?");
    EXPECT_EQ(asked[0].Buttons, (QList<QMessageBox::StandardButton> { QMessageBox::Yes, QMessageBox::No }));
    EXPECT_EQ(asked[0].ButtonTexts, (QStringList { "Ja", "Nein" }));
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->ComboBox1->currentText(), "French");

    // The second OK asks again, and No again leaves nothing chosen, no script written and the
    // program running.
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(Chosen.empty());
    EXPECT_FALSE(QFileInfo::exists(Data() + "/start.sh"));
    EXPECT_EQ(Terminated, 0);
}

// The credits of each language file as the box shows them, one name a line.
TEST_F(TranslateFormTest, CreditsAreTheTranslatorsOfTheChosenFileOneALine)
{
    struct Case {
        const char* Language;
        QByteArray File;
        const char* Shown;
    };
    // Each case shows one rule. Names are trimmed of spaces and tabs around each comma. A trailing
    // comma leaves an empty last line. A missing key shows the key itself, and an empty value
    // shows nothing. Invalid UTF-8 (0xC3 then '(') shows nothing, and a language without a flag is
    // credited as usual.
    const Case cases[] = {
        { "Spanish", "{INFO:Translated By} Ana Alba ,\tBea Bravo  , Carla Cruz \r\n",
            "Ana Alba\nBea Bravo\nCarla Cruz" },
        { "Italian", "{INFO:Translated By}Dario, Elena,\n", "Dario\nElena\n" },
        { "Dutch", "{Yes}Ja\n", "INFO:Translated By" },
        { "Polish", "{INFO:Translated By}\n", "" },
        { "Czech", "{INFO:Translated By}Jan \xC3\x28\n", "" },
        { "Klingon", "{INFO:Translated By}Kor\n", "Kor" },
    };
    for (const Case& c : cases)
        WriteLanguage(QString::fromLatin1(c.Language) + ".lang.txt", c.File);
    // A file of the built-in language adds a second "English", credited to the maker too.
    WriteLanguage("English.lang.txt", "{INFO:Translated By}Somebody Else\n");
    // Arabic sorts before English, so the built-in English item does not stay at index 0.
    WriteLanguage("Arabic.lang.txt", "{INFO:Translated By}Farid\n");
    LoadLanguage("");
    auto form = Open();

    EXPECT_EQ(Items(*form),
        (QStringList { "Arabic", "Czech", "Dutch", "English", "English", "Italian", "Klingon", "Polish", "Spanish" }));
    // No language loaded: the built-in "English" stays chosen while items go before it.
    EXPECT_EQ(form->ComboBox1->currentText(), "English");
    EXPECT_EQ(InitialLanguage, "English");
    for (const Case& c : cases) {
        Choose(*form, c.Language);
        EXPECT_EQ(Credits(*form), QString::fromLatin1(c.Shown)) << c.Language;
    }
    // Indexes 3 and 4 are the two "English" items; both show the maker's credits, and the file's
    // "Somebody Else" is never shown.
    for (int i : { 3, 4 }) {
        form->ComboBox1->setCurrentIndex(i);
        emit form->ComboBox1->activated(i);
        EXPECT_EQ(Credits(*form), "Quelbar") << i;
    }
    // Either "English" is the initial language: OK closes without asking.
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
}

// Thousands of big language files (sparse, so they cost no disk): the window lists them
// by name and reads the chosen one's credits only; one over the bound shows none. Reads
// are counted with room for Qt's own (fonts, the first window's style).
TEST_F(TranslateFormTest, ManyBigLanguageFilesAreListedByNameOnly)
{
    constexpr int count = 5000;
    constexpr qint64 few = 4 * 1024 * 1024; // 64 of the files
    // Creating the files from L4999 down means the ascending order checked below does not simply
    // follow creation order.
    for (int i = count - 1; i >= 0; --i) {
        // The number is padded to four digits, so 42 becomes "L0042.lang.txt".
        const QString file = Languages() + QStringLiteral("/L%1.lang.txt").arg(i, 4, 10, QLatin1Char('0'));
        WriteLanguage(QFileInfo(file).fileName(), "{INFO:Translated By}Translator " + QByteArray::number(i) + "\n");
        // Truncating extends each file to one byte under LanguageFileLimit; the credits line stays
        // at the start and zeros follow.
        ASSERT_EQ(::truncate(QFile::encodeName(file).constData(), LanguageFileLimit - 1), 0);
    }
    WriteLanguage("Huge.lang.txt", "{INFO:Translated By}Too Big\n");
    // 8 MiB, over the bound, so this file must be neither read nor credited.
    ASSERT_EQ(::truncate(QFile::encodeName(Languages() + "/Huge.lang.txt").constData(), 8 * 1024 * 1024), 0);
    LoadLanguage("L0042.lang.txt");

    const qint64 before = testenv::BytesRead();
    ASSERT_GE(before, 0);
    auto form = Open();
    EXPECT_LT(testenv::BytesRead() - before, few) << "the files were read, not only listed";
    const QStringList items = Items(*form);
    // 5000 files plus the built-in English and Huge.
    ASSERT_EQ(items.size(), count + 2);
    EXPECT_EQ(items.mid(0, 3), (QStringList { "English", "Huge", "L0000" }));
    EXPECT_EQ(items.last(), "L4999");
    EXPECT_EQ(form->ComboBox1->currentText(), "L0042");
    // Only the loaded file's credits are read, giving "Translator 42" for L0042.
    EXPECT_EQ(Credits(*form), "Translator 42");

    const qint64 beforeHuge = testenv::BytesRead();
    Choose(*form, "Huge");
    EXPECT_EQ(Credits(*form), "");
    EXPECT_LT(testenv::BytesRead() - beforeHuge, few) << "a file over the bound was read";
}

TEST_F(TranslateFormTest, FlagTableMatchesExactNamesOnly)
{
    struct Case {
        const char* Name;
        int Picture;
        const char* File;
    };
    const Case cases[] = {
        { "English", 1, "english" },
        { "German", 2, "de" },
        { "ChineseTraditional", 9, "tw" },
        { "Slovak", 30, "sk" },
        { "Abkhazian", 35, "ab" },
        { "Hindi", 38, "in" },
        { "german", 0, "xx" },
        { "ENGLISH", 0, "xx" },
        { " German", 0, "xx" },
        { "Klingon", 0, "xx" },
        { "", 0, "xx" },
    };
    for (const Case& c : cases) {
        // Matching is exact and case-sensitive. A wrong case, a leading space, an unknown name or
        // an empty name gives picture 0, whose file name is "xx".
        EXPECT_EQ(LanguagePictureIndex(c.Name), c.Picture) << c.Name;
        EXPECT_EQ(LanguagePictureNames().value(c.Picture), c.File) << c.Name;
    }
    ASSERT_EQ(LanguagePictureNames().size(), 39);
    EXPECT_EQ(LanguagePictureNames()[LanguagePicture::TickButton], "tick_button");
    EXPECT_EQ(LanguagePictureNames()[LanguagePicture::Copy], "copy");
    EXPECT_EQ(LanguagePictureNames()[LanguagePicture::Flag], "flag");
    EXPECT_EQ(LanguagePictureNames()[31], "us");
    // Every entry of the picture table must give a non-null 16 by 16 pixmap.
    for (int i = 0; i < LanguagePictureNames().size(); ++i)
        EXPECT_FALSE(LanguagePictureIcon(i).pixmap(16, 16).isNull()) << LanguagePictureNames()[i].toStdString();
}

// The pixels of a 16 x 16 picture on the given background.
QImage PictureOn(const QIcon& icon, const QColor& background)
{
    // The reference for pixel comparison is the icon alone, painted at 16 by 16 over the
    // background the list should show.
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter painter(&image);
    icon.paint(&painter, QRect(0, 0, 16, 16));
    return image;
}

TEST_F(TranslateFormTest, EachItemShowsItsFlagAtTheLeftAndItsTextAfterIt)
{
    WriteLanguage("German.lang.txt", "{Yes}Ja\n");
    // File names differ only in case, so both are listed, but only "German" matches the flag
    // table.
    WriteLanguage("german.lang.txt", "{Yes}Ja\n");
    WriteLanguage("Klingon.lang.txt", "{Yes}Ja\n");
    LoadLanguage("German.lang.txt");
    auto form = Open();
    const QPalette colours = form->ComboBox1->palette();
    const QIcon xx = LanguagePictureIcon(LanguagePicture::Unknown);
    const QIcon de = LanguagePictureIcon(2);

    // The open list: each item ItemHeight high, the picture at its top-left corner.
    QAbstractItemView* list = form->ComboBox1->view();
    struct Case {
        const char* Item;
        const QIcon* Picture;
        bool Selected;
    };
    const Case cases[] = { { "German", &de, false }, { "german", &xx, false }, { "Klingon", &xx, true } };
    for (const Case& c : cases) {
        // MatchCaseSensitive keeps "german" from finding the "German" item.
        const QModelIndex index = list->model()->index(form->ComboBox1->findText(c.Item, Qt::MatchCaseSensitive), 0);
        QStyleOptionViewItem option;
        option.initFrom(list);
        option.rect = QRect(0, 0, 200, 18);
        option.state = c.Selected ? QStyle::State_Selected : QStyle::State_None;
        EXPECT_EQ(list->itemDelegate()->sizeHint(option, index).height(), 18);
        QImage item(200, 18, QImage::Format_ARGB32_Premultiplied);
        // Magenta shows through wherever the delegate paints nothing, which would make the
        // comparisons fail.
        item.fill(Qt::magenta);
        QPainter painter(&item);
        list->itemDelegate()->paint(&painter, option, index);
        painter.end();
        // A selected item is drawn on the palette's highlight colour, and any other item on its
        // base colour.
        const QColor background = c.Selected ? colours.highlight().color() : colours.base().color();
        EXPECT_EQ(item.copy(0, 0, 16, 16), PictureOn(*c.Picture, background)) << c.Item;
        // The text starts right after the picture: ink in the next columns, none at the far end.
        bool ink = false;
        // Columns 16 to 23 must hold some text ink, so the text starts within eight pixels after
        // the picture.
        for (int x = 16; x < 24; ++x)
            for (int y = 0; y < 18; ++y)
                ink = ink || item.pixelColor(x, y) != background;
        EXPECT_TRUE(ink) << c.Item;
        // The far right of the 200-pixel item, at mid-height, must be plain background.
        EXPECT_EQ(item.pixelColor(199, 9), background) << c.Item;
    }

    // The closed choice draws its chosen item the same way in its field.
    QStyleOptionComboBox option;
    option.initFrom(form->ComboBox1);
    option.editable = false;
    const QRect field = form->ComboBox1->style()->subControlRect(
        QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, form->ComboBox1);
    const QImage shown = form->ComboBox1->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The closed box shows the German flag at the edit field's top-left corner, on the base
    // colour.
    EXPECT_EQ(shown.copy(QRect(field.topLeft(), QSize(16, 16))), PictureOn(de, colours.base().color()));
}

TEST_F(TranslateFormTest, EscapeInAnyControlClosesTheWindow)
{
    LoadLanguage("");
    // A new window is opened for each control because Escape hides the previous one.
    for (const char* control : { "ComboBox1", "RichEdit1", "Button1" }) {
        auto form = Open();
        auto* widget = form->findChild<QWidget*>(control);
        ASSERT_NE(widget, nullptr) << control;
        widget->setFocus();
        // An ordinary key first, to show that only Escape closes the window.
        QTest::keyClick(widget, Qt::Key_A);
        EXPECT_TRUE(form->isVisible()) << control;
        QTest::keyClick(widget, Qt::Key_Escape);
        EXPECT_FALSE(form->isVisible()) << control;
    }
}

TEST_F(TranslateFormTest, PopupMenuSelectsAndCopiesTheCreditsAndTheLinkOpensTheTranslationPage)
{
    WriteLanguage("French.lang.txt", "{INFO:Translated By}Claire Caron, Denis Dupont\n");
    LoadLanguage("French.lang.txt");
    auto form = Open();
    ASSERT_EQ(form->RichEdit1->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_TRUE(form->RichEdit1->isReadOnly());
    EXPECT_EQ(form->RichEdit1->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(form->PopupMenu1->actions(), (QList<QAction*> { form->Copy1, form->SelectAll1 }));

    // Select All then Copy puts both translators on the clipboard, one per line.
    form->SelectAll1->trigger();
    form->Copy1->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "Claire Caron\nDenis Dupont");

    std::vector<ui::ShellRequest> opened;
    ui::SetShellHook([&](const ui::ShellRequest& r) {
        opened.push_back(r);
        return true;
    });
    // The link's tooltip shows the address built from SKERROW_MAKER_HOST, and a click must send
    // exactly that address as one web-page request.
    EXPECT_EQ(form->Label3->toolTip(), "https://www.maker.test/translation/");
    QTest::mouseClick(form->Label3, Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].Kind, ui::ShellKind::OpenWebPage);
    EXPECT_EQ(opened[0].Target, "https://www.maker.test/translation/");
}

// A stand-in for the program: it notes its own path and working folder, then ends.
QString WriteStandIn(const QString& path, const QString& marker)
{
    QDir().mkpath(QFileInfo(path).path());
    testenv::TFolders::Write(path, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$PWD\" > '" + QFile::encodeName(marker) + "'\n");
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

TEST_F(TranslateFormTest, YesKeepsTheChoiceWritesTheScriptStartsItAndEnds)
{
    GermanAndFrench();
    const QString marker = Folders.Root.path() + "/started";
    // The path holds a space, double quotes and an apostrophe, to exercise the script's quoting.
    ProgramFile = WriteStandIn(Folders.Root.path() + "/Mein \"Programm\"/it's skerrow", marker);
    // An old script, readable by all, is replaced.
    testenv::TFolders::Write(Data() + "/start.sh", "echo old\n");
    QFile::setPermissions(
        Data() + "/start.sh", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);

    auto form = Open();
    const std::vector<ui::DialogRequest> asked = RestartInFrench(*form);
    ASSERT_EQ(asked.size(), 1u);
    // The host receives the chosen file's full name, extension included.
    EXPECT_EQ(Chosen, std::vector<QString> { "French.lang.txt" });
    EXPECT_TRUE(ScriptExistedWhenChosen) << "the old script, before the new one is written";
    EXPECT_EQ(Terminated, 1);
    const QString script = Data() + "/start.sh";
    // The path is single-quoted and each apostrophe is written as '\'' so that "it's" becomes
    // 'it'\''s'. The double quotes need no escaping inside single quotes.
    EXPECT_EQ(testenv::TFolders::Read(script),
        "#!/bin/sh\n"
        "# This file was created automatically to restart the program.\n"
        "# It is safe to delete this file.\n"
        "sleep 1\n'"
            + QFile::encodeName(Folders.Root.path()) + "/Mein \"Programm\"/it'\\''s skerrow'\n");
    struct stat status = {};
    ASSERT_EQ(stat(QFile::encodeName(script).constData(), &status), 0);
    // The old script was readable by others, but the new one must be owner read and write only.
    EXPECT_EQ(status.st_mode & 07777, 0600u);

    // The script, run by the shell, starts the program at that path in the data folder.
    ASSERT_TRUE(QTest::qWaitFor([&] { return testenv::TFolders::Read(marker).endsWith('\n'); }, 20000));
    EXPECT_EQ(testenv::TFolders::Read(marker),
        QFile::encodeName(ProgramFile) + "\n" + QFile::encodeName(QFileInfo(Data()).canonicalFilePath()) + "\n");
}

TEST_F(TranslateFormTest, AScriptThatCannotBeWrittenShowsTheErrorAndNothingEnds)
{
    GermanAndFrench();
    struct Case {
        const char* What;
        QString DataPath;
    };
    testenv::TFolders::Write(Folders.Root.path() + "/plain-file", "x");
    // A folder named start.sh, with a subfolder inside it, takes the script's place.
    ASSERT_TRUE(QDir().mkpath(Folders.Root.path() + "/taken/start.sh/inside"));
    const Case cases[] = {
        { "a data folder that is a file", Folders.Root.path() + "/plain-file/" },
        { "a folder in the script's place", Folders.Root.path() + "/taken/" },
    };
    for (const Case& c : cases) {
        // Each case points the data path somewhere the script cannot be written; TearDown clears
        // it afterwards.
        AppDataPath = c.DataPath;
        std::vector<ui::ShellRequest> started;
        ui::SetShellHook([&](const ui::ShellRequest& r) {
            started.push_back(r);
            return true;
        });
        auto form = Open();
        const std::vector<ui::DialogRequest> asked = RestartInFrench(*form);
        // Two boxes are expected: the restart question answered Yes, then a critical error naming
        // the script's full path.
        ASSERT_EQ(asked.size(), 2u) << c.What;
        EXPECT_EQ(asked[1].Icon, QMessageBox::Critical) << c.What;
        EXPECT_TRUE(asked[1].Text.contains(c.DataPath + "start.sh")) << asked[1].Text.toStdString();
        // After the error, no program is started, Terminate is not called, and the window stays
        // open with French still chosen.
        EXPECT_TRUE(started.empty()) << c.What;
        EXPECT_EQ(Terminated, 0) << c.What;
        EXPECT_TRUE(form->isVisible()) << c.What;
        EXPECT_EQ(form->ComboBox1->currentText(), "French") << c.What;
    }
}

} // namespace
