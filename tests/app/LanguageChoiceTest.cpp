/*
 * Tests of choosing the interface language: each test builds TAppForm on a temporary program
 * folder. Its Languages folder holds German and French files and a code list that names
 * German.lang.txt for 1031, and LANG is set to German. The fixture records shell requests instead
 * of running them and lists no webcams. TearDown puts LANG, the hooks and the terminated flag
 * back, so each test starts alike. One test drives the language window inside a nested event loop
 * and checks what a restart keeps; the other starts the window over a table of kept file names.
 */
#include "app/SettingsIni.h"
#include "app/StartWindows.h"
#include "app/main.h"
#include "cameras/CamList.h"
#include "language/translateform.h"
#include "language/translation.h"
#include "platform/camera/RVCamera.h"
#include "platform/os/AppGlobals.h"
#include "platform/ui/Shell.h"

#include "tests/support/QtTestEnv.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

// Lets gtest print a QString in a failed comparison as quoted text; it sits at global scope beside
// QString so that gtest's lookup finds it.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace
{

// The main window on a program folder with German and French, the user's language German.
class LanguageChoiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testenv::App();
        CamListInitialization();
        TRVCamera::WebcamListerForTests = [](QStringList& list) { list.clear(); };
        SetStartWindowsCreated(false);
        QDir(Folders.Program()).mkdir("Languages");
        testenv::TFolders::Write(Languages() + "/LanguageCodes.csv", "1031,German.lang.txt\r\n");
        testenv::TFolders::Write(Languages() + "/German.lang.txt", "{Language}Sprache\r\n{Yes}Ja\r\n");
        testenv::TFolders::Write(Languages() + "/French.lang.txt", "{Language}Langue\r\n{Yes}Oui\r\n");
        // Variables that outrank LANG are removed, so LANG alone makes German the user's language.
        for (const char* v : { "LANGUAGE", "LC_ALL", "LC_MESSAGES" })
            unsetenv(v);
        setenv("LANG", "de_DE.UTF-8", 1);
        // Each request is kept and reported as done, so the restart script is never really run and
        // its request can be checked afterwards.
        ui::SetShellHook([this](const ui::ShellRequest& r) {
            Shell.push_back(r);
            return true;
        });
    }
    void TearDown() override
    {
        // The window goes first, before the hooks and globals it uses are reset.
        Form.reset();
        setenv("LANG", "C", 1);
        ui::SetShellHook(nullptr);
        testenv::RefuseDialogs();
        TRVCamera::WebcamListerForTests = nullptr;
        SetApplicationTerminated(false);
    }
    QString Languages() const { return Folders.Program() + "/Languages"; }
    QString Ini() const { return Folders.Program() + "/settings.ini"; }

    testenv::TFolders Folders;
    std::unique_ptr<TAppForm> Form;
    std::vector<ui::ShellRequest> Shell;
};

TEST_F(LanguageChoiceTest, YesInTheLanguageWindowKeepsTheChoiceAndEndsForTheScriptToStartTheProgramAgain)
{
    Form = std::make_unique<TAppForm>();
    ASSERT_EQ(LanguageName, "German");
    ASSERT_FALSE(Form->Language1->isVisible());
    ui::SetDialogHook([](const ui::DialogRequest& r) {
        EXPECT_EQ(r.ButtonTexts.value(0), "Ja");
        return ui::DialogAnswer { QMessageBox::Yes, {} };
    });
    QString title;
    QEventLoop loop;
    // The outer timer fires once loop.exec runs; it queues the inner one before triggering the
    // menu item, so the inner one runs only after the window was opened.
    QTimer::singleShot(0, Form.get(), [&] {
        // Runs inside the window's own loop, as the user would.
        QTimer::singleShot(0, Form.get(), [&] {
            ASSERT_TRUE(TranslateForm);
            title = TranslateForm->windowTitle();
            const int french = TranslateForm->ComboBox1->findText("French");
            TranslateForm->ComboBox1->setCurrentIndex(french);
            // setCurrentIndex alone does not emit activated, so the choice a user would make is
            // signalled by hand.
            emit TranslateForm->ComboBox1->activated(french);
            TranslateForm->Button1->click();
        });
        Form->Language1->trigger();
    });
    // Ten seconds without the program ending exit the loop with 1; only the program's own end
    // gives 0.
    QTimer::singleShot(10000, &loop, [&] { loop.exit(1); });
    EXPECT_EQ(loop.exec(), 0) << "the application was not ended";
    testenv::RefuseDialogs();

    EXPECT_EQ(title, "Sprache");
    EXPECT_TRUE(TranslateForm.isNull()) << "the window is released once it has closed";
    EXPECT_TRUE(ApplicationTerminated());
    EXPECT_EQ(TSettingsIni(Ini()).ReadString("Settings", "LanguageFile", "<absent>"), "French.lang.txt");
    const QString script = AppDataPath + "start.sh";
    ASSERT_EQ(Shell.size(), 1u);
    EXPECT_EQ(Shell[0].Kind, ui::ShellKind::StartProgram);
    EXPECT_EQ(Shell[0].Target, "/bin/sh");
    EXPECT_EQ(Shell[0].Arguments, QStringList { script });
    EXPECT_EQ(Shell[0].WorkingDirectory, AppDataPath);
    EXPECT_TRUE(testenv::TFolders::Read(script).endsWith(
        "\n'" + QFile::encodeName(QCoreApplication::applicationFilePath()) + "'\n"));

    // The next start speaks the chosen language.
    Form.reset();
    // Cleared so that the second window starts as a fresh run would.
    SetApplicationTerminated(false);
    Form = std::make_unique<TAppForm>();
    EXPECT_EQ(LanguageName, "French");
    EXPECT_EQ(TranslateText("Language"), "Langue");
}

TEST_F(LanguageChoiceTest, StartUpLoadsTheKeptLanguageOnlyWhileItIsALanguageFileOfTheFolder)
{
    // A language file outside the Languages folder, for the kept name that climbs out with ../.
    testenv::TFolders::Write(Folders.Program() + "/Elsewhere.lang.txt", "{Language}Woanders\r\n");
    struct Case {
        const char* Kept;
        const char* Loaded; // the language name; "-" for none loaded
    };
    const Case cases[] = {
        { "French.lang.txt", "French" },
        { "German.lang.txt", "German" },
        // Gone since: the user's language decides again.
        { "Spanish.lang.txt", "German" },
        // The built-in English has no file: keeping it means loading none.
        { "English.lang.txt", "-" },
        { "../Elsewhere.lang.txt", "German" },
        { "LanguageCodes.csv", "German" },
        { "", "German" },
    };
    for (const Case& c : cases) {
        testenv::TFolders::Write(Ini(), QByteArray("[Settings]\r\nLanguageFile=") + c.Kept + "\r\n");
        Form = std::make_unique<TAppForm>();
        // A "-" case expects no language file at all rather than a language name.
        if (QByteArray(c.Loaded) == "-") {
            EXPECT_TRUE(LanguageFilePath.isEmpty()) << c.Kept;
        } else {
            EXPECT_EQ(LanguageName, c.Loaded) << c.Kept;
        }
        Form.reset();
    }
}

} // namespace
