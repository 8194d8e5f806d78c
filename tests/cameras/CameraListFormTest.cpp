// The camera list window and its edit dialog, built by the real main window and driven
// through Qt Test as a user would.

#include "cameras/cameralistform.h"
#include "app/CameraListHost.h"
#include "app/StartWindows.h"
#include "app/main.h"
#include "cameras/CamList.h"
#include "cameras/CamPassword.h"
#include "cameras/SampleCamList.h"
#include "cameras/cameditform.h"
#include "detector/detectionsettings.h"
#include "platform/camera/RVCamera.h"
#include "platform/os/AppGlobals.h"
#include "platform/os/DataProtection.h"

#include "tests/support/QtTestEnv.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

// Readable failures: values as text, not as bytes.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace
{

using Row = QStringList;

const QByteArray Bom = "\xEF\xBB\xBF";
const QString EmptyLine = QStringLiteral("alias=|url=|host=|port=|login=|password=");

class CameraListFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testenv::App();
        CamListInitialization();
        TRVCamera::WebcamListerForTests = [](QStringList& list) { list << QStringLiteral("Cam A"); };
        SetStartWindowsCreated(false);
    }

    void TearDown() override
    {
        List = nullptr;
        Main.reset();
        SetStartWindowsCreated(false);
        TRVCamera::WebcamListerForTests = nullptr;
        testenv::RefuseDialogs();
    }

    QString ListPath() const { return Folders.Program() + "/list.txt"; }
    QByteArray ListFile() const { return testenv::TFolders::Read(ListPath()); }

    // Starts as the entry point does: "list.txt" as given, the main window, then the list.
    void Start(const QByteArray& listFile)
    {
        testenv::TFolders::Write(ListPath(), listFile);
        Main = std::make_unique<TAppForm>();
        FormCameraList = new TFormCameraList(CameraListHostOf(*Main), Main.get());
        List = FormCameraList;
    }

    void Show()
    {
        Main->show();
        Main->Button1->click();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(List));
    }

    std::vector<Row> Rows() const
    {
        std::vector<Row> rows;
        rows.reserve(static_cast<size_t>(List->RowCount()));
        for (int r = 0; r < List->RowCount(); ++r)
            rows.push_back(List->RowValues(r));
        return rows;
    }

    // A plain click on the first row, then Ctrl-clicks on the others.
    void SelectRows(std::initializer_list<int> rows)
    {
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
        for (int row : rows) {
            const QRect cell = List->ListView1->visualRect(List->ListView1->model()->index(row, 0));
            QTest::mouseClick(List->ListView1->viewport(), Qt::LeftButton, modifiers, cell.center());
            modifiers = Qt::ControlModifier;
        }
    }

    // Presses "Edit" and hands the modal dialog to use; a dialog still open afterwards is
    // cancelled, so the test never waits. Returns whether a modal dialog came up.
    bool EditModal(const std::function<void()>& press, const std::function<void(TFormCamEdit&)>& use = {})
    {
        bool seen = false;
        auto* check = new QTimer(List);
        check->setSingleShot(true);
        QObject::connect(check, &QTimer::timeout, check, [&] {
            auto* dialog = qobject_cast<TFormCamEdit*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            seen = true;
            if (use)
                use(*dialog);
            if (dialog->isVisible())
                dialog->reject();
        });
        check->start(0);
        press();
        // The timer fires inside the dialog's loop, or not at all when none was shown.
        QApplication::processEvents();
        delete check;
        return seen;
    }

    QStringList Choice() const
    {
        QStringList items;
        for (int i = 0; i < Main->cmbCameras->count(); ++i)
            items << Main->cmbCameras->itemText(i);
        return items;
    }

    static void Type(QLineEdit* edit, const QString& text)
    {
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

    static void Fill(TFormCamEdit& dialog, const Row& values)
    {
        QLineEdit* const edits[6]
            = { dialog.Edit1, dialog.Edit2, dialog.Edit3, dialog.Edit4, dialog.Edit5, dialog.Edit6 };
        for (int i = 0; i < 6; ++i)
            Type(edits[i], values[i]);
    }

    static Row Texts(const TFormCamEdit& dialog)
    {
        return { dialog.Edit1->text(), dialog.Edit2->text(), dialog.Edit3->text(), dialog.Edit4->text(),
            dialog.Edit5->text(), dialog.Edit6->text() };
    }

    testenv::TFolders Folders;
    std::unique_ptr<TAppForm> Main;
    TFormCameraList* List = nullptr;
};

TEST_F(CameraListFormTest, WindowAndDialogAreBuiltAsNamed)
{
    Start(QByteArray());
    EXPECT_EQ(List->objectName(), "FormCameraList");
    EXPECT_EQ(List->windowTitle(), "Camera List");
    EXPECT_EQ(List->size(), QSize(780, 475));
    EXPECT_FALSE(List->isVisible());
    QStringList buttons;
    for (QPushButton* b : { List->ButtonAdd, List->ButtonDelete, List->ButtonEdit, List->ButtonSave })
        buttons << b->objectName() + ":" + b->text();
    EXPECT_EQ(buttons, QStringList({ "ButtonAdd:Add", "ButtonDelete:Delete", "ButtonEdit:Edit", "ButtonSave:Save" }));
    EXPECT_FALSE(List->ButtonSave->icon().isNull());

    QTableWidget* view = List->ListView1;
    QStringList columns;
    for (int c = 0; c < view->columnCount(); ++c)
        columns << view->horizontalHeaderItem(c)->text();
    EXPECT_EQ(columns, QStringList({ "Alias", "URL", "Host", "Port", "Login", "Password" }));
    EXPECT_TRUE(view->showGrid());
    EXPECT_EQ(view->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(view->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(view->editTriggers(), QAbstractItemView::NoEditTriggers);
    QStringList menu;
    for (QAction* a : List->PopupMenu1->actions())
        menu << (a->isSeparator() ? QString("-") : a->objectName() + ":" + a->text());
    EXPECT_EQ(menu, QStringList({ "Edit1:Edit", "-", "Delete1:Delete" }));

    Show();
    // The URL column takes what the fixed columns leave.
    QHeaderView* header = view->horizontalHeader();
    for (int c : { 0, 2, 3, 4, 5 })
        EXPECT_EQ(header->sectionSize(c), 100) << c;
    EXPECT_EQ(header->sectionResizeMode(1), QHeaderView::Stretch);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    List->ButtonAdd->click();
    QPointer<TFormCamEdit> add = FormCamEdit;
    ASSERT_TRUE(add);
    EXPECT_EQ(add->windowTitle(), "Add");
    EXPECT_EQ(add->size(), QSize(363, 229));
    EXPECT_FALSE(add->isModal());
    QStringList labels;
    for (QLabel* l : { add->Label1, add->Label2, add->Label3, add->Label4, add->Label5, add->Label6 })
        labels << l->text();
    EXPECT_EQ(labels, QStringList({ "Alias:", "URL:", "Host:", "Port:", "Login:", "Password:" }));
    EXPECT_EQ(add->Edit6->echoMode(), QLineEdit::Password);
    EXPECT_EQ(add->Button1->text(), "OK");
    EXPECT_EQ(add->Button2->text(), "Cancel");
}

TEST_F(CameraListFormTest, PencilAndMenuItemShowTheOneWindowWithoutBlocking)
{
    Start(QByteArray());
    Main->show();
    Main->CameraList1->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(List));
    List->hide();
    Main->Button1->click();
    EXPECT_TRUE(List->isVisible());
    Main->CameraList1->trigger();
    EXPECT_TRUE(List->isVisible());
    EXPECT_FALSE(List->isModal());
    EXPECT_EQ(FormCameraList, List);
}

TEST_F(CameraListFormTest, RowsFollowTheWindowsOwnReadingRules)
{
    struct Case {
        QByteArray Line;
        Row Values;
    };
    const Case cases[] = {
        { "", { "", "", "", "", "", "" } },
        { "alias=Only a name", { "Only a name", "", "", "", "", "" } },
        { "Alias=Upper|url=u", { "Alias=Upper", "u", "", "", "", "" } },
        { " alias=x|url= spaced  |host=\th", { " alias=x", " spaced  ", "\th", "", "", "" } },
        { "no bars at all", { "no bars at all", "", "", "", "", "" } },
        { "url=x|alias=y", { "url=x", "alias=y", "", "", "", "" } },
        { "alias=a=b|url=|host=h|port=80|login=me|password=plain|http://still;x|1",
            { "a=b", "", "h", "80", "me", "plain" } },
        { "alias=|url=|host=|port=|login=|password=" + ProtectPassword("secret").toUtf8(),
            { "", "", "", "", "", "secret" } },
    };
    QByteArray file = Bom;
    for (const Case& c : cases)
        file += c.Line + "\r\n";
    Start(file);

    ASSERT_EQ(List->RowCount(), int(std::size(cases)));
    for (int r = 0; r < List->RowCount(); ++r) {
        const Case& c = cases[r];
        EXPECT_EQ(List->RowValues(r), c.Values) << c.Line.constData();
        for (int col = 0; col < 5; ++col)
            EXPECT_EQ(List->ListView1->item(r, col)->text(), c.Values[col]) << c.Line.constData();
        EXPECT_EQ(List->ListView1->item(r, 5)->text(), c.Values[5].isEmpty() ? QString() : PasswordMask);
    }
}

TEST_F(CameraListFormTest, SaveWritesSixKeyedFieldsAndReloadsTheList)
{
    Start(Bom
        + "\r\nAlias=Upper|url=u\r\n alias= a |url= b \r\nalias=s|url=|host=|port=|login=|password=|still1;still2\r\n");
    Main->TimerCamLoad->stop();
    Show();
    List->ButtonSave->click();

    const QStringList lines = { EmptyLine,
        "alias=Alias=Upper|url=u|host=|port=|login=|password=", "alias= alias= a |url= b |host=|port=|login=|password=",
        "alias=s|url=|host=|port=|login=|password=|still1;still2" };
    EXPECT_EQ(ListFile(), Bom + lines.join("\r\n").toUtf8() + "\r\n");
    EXPECT_EQ(CameraListLines, lines);
    EXPECT_TRUE(Main->TimerCamLoad->isActive());
}

// A Save that only adds a camera changes nothing else: a password that cannot be turned
// back here (another user's, or a key file that was made readable) keeps its stored form,
// and the still-image addresses and the controllable flag stay. Editing a row keeps them
// too, unless its password is changed.
TEST_F(CameraListFormTest, SaveKeepsWhatTheUserDidNotChange)
{
    const QString foreign
        = QString::fromLatin1(os::ProtectedDataMarker) + "c2VhbGVkIGJ5IHNvbWVib2R5IGVsc2UgZWxzZXdoZXJl";
    const QStringList lines = { "alias=Gate|url=http://gate/|host=|port=|login=admin|password=" + foreign,
        "alias=Yard|url=http://yard/v|host=|port=|login=|password=|http://yard/1.jpg;http://yard/2.jpg|1",
        "alias=Bare|url=|host=|port=|login=|password=|" };
    Start(Bom + lines.join("\r\n").toUtf8() + "\r\n");
    Main->TimerCamLoad->stop();
    Show();
    EXPECT_EQ(List->RowValues(0), Row({ "Gate", "http://gate/", "", "", "admin", "" }));
    List->ButtonAdd->click();
    Fill(*FormCamEdit, { "new", "", "", "", "", "" });
    FormCamEdit->Button1->click();
    List->ButtonSave->click();
    EXPECT_EQ(CameraListLines, lines + QStringList { "alias=new|url=|host=|port=|login=|password=" });

    // Edit the first two rows, leaving their passwords alone: only the edited values change.
    for (int row : { 0, 1 }) {
        SelectRows({ row });
        ASSERT_TRUE(EditModal([&] { List->ButtonEdit->click(); },
            [](TFormCamEdit& dialog) {
                Type(dialog.Edit3, "host");
                dialog.Button1->click();
            }));
    }
    List->ButtonSave->click();
    EXPECT_EQ(CameraListLines.value(0), "alias=Gate|url=http://gate/|host=host|port=|login=admin|password=" + foreign);
    EXPECT_EQ(CameraListLines.value(1),
        "alias=Yard|url=http://yard/v|host=host|port=|login=|password=|http://yard/1.jpg;http://yard/2.jpg|1");

    // A new password replaces the stored form; the fields beyond the sixth still stay.
    SelectRows({ 1 });
    ASSERT_TRUE(EditModal([&] { List->ButtonEdit->click(); },
        [](TFormCamEdit& dialog) {
            Type(dialog.Edit6, "fresh");
            dialog.Button1->click();
        }));
    List->ButtonSave->click();
    const TCamStruct yard = ReadCameraLine(CameraListLines.value(1));
    EXPECT_EQ(yard.UserPassword, "fresh");
    EXPECT_EQ(yard.VideoImagesURLs, "http://yard/1.jpg;http://yard/2.jpg");
    EXPECT_TRUE(CameraListLines.value(1).endsWith("|http://yard/1.jpg;http://yard/2.jpg|1"));
}

TEST_F(CameraListFormTest, TheUrlColumnMasksALoginsPasswordAndTheFileKeepsTheAddressAsTyped)
{
    const QString typed = "http://admin:pa/ss@cam:8080/video";
    Start(Bom + "alias=Gate|url=" + typed.toUtf8() + "\r\n");
    Main->TimerCamLoad->stop();
    Show();
    EXPECT_EQ(List->ListView1->item(0, 1)->text(), "http://admin:" + PasswordMask + "@cam:8080/video");
    EXPECT_EQ(List->RowValues(0).value(1), typed);
    List->ButtonAdd->click();
    Fill(*FormCamEdit, { "New", "rtsp://u:p#w@cam/s", "", "", "", "" });
    FormCamEdit->Button1->click();
    EXPECT_EQ(List->ListView1->item(1, 1)->text(), "rtsp://u:" + PasswordMask + "@cam/s");
    List->ButtonSave->click();
    EXPECT_EQ(ReadCameraLine(CameraListLines.value(0)).URL, typed);
    EXPECT_EQ(ReadCameraLine(CameraListLines.value(1)).URL, "rtsp://u:p#w@cam/s");
}

TEST_F(CameraListFormTest, AfterSaveTheStartSequenceShowsTheSavedCamerasAfterTheWebcams)
{
    // A camera that refuses at once, so the start sequence starts nothing that lasts.
    testenv::TFolders::Write(Folders.Program() + "/settings.ini", "[Settings]\r\nLastCamera=Yard\r\n");
    Start(Bom + "alias=Yard|url=http://127.0.0.1:1/|host=|port=|login=|password=\r\n");
    FormDetectionSettings = new TFormDetectionSettings(Main.get(), Main.get());
    SetStartWindowsCreated(true);
    const auto startSequenceRan
        = [&] { return QTest::qWaitFor([&] { return !Main->TimerCamLoad->isActive(); }, 10000); };
    ASSERT_TRUE(startSequenceRan());
    EXPECT_EQ(Choice(), QStringList({ "Cam A", "Yard" }));

    Show();
    List->ButtonAdd->click();
    Fill(*FormCamEdit, { "Gate (axis)", "", "192.0.2.7", "8080", "admin", "gate secret" });
    FormCamEdit->Button1->click();
    List->ButtonSave->click();
    ASSERT_TRUE(startSequenceRan());
    EXPECT_EQ(Choice(), QStringList({ "Cam A", "Yard", "Gate (axis)" }));
    EXPECT_EQ(Main->cmbCameras->currentText(), "Yard");
    EXPECT_FALSE(ListFile().contains("gate secret"));

    // An empty list leaves the webcams alone.
    SelectRows({ 0, 1 });
    List->ButtonDelete->click();
    List->ButtonSave->click();
    ASSERT_TRUE(startSequenceRan());
    EXPECT_EQ(Choice(), QStringList({ "Cam A" }));
}

TEST_F(CameraListFormTest, PasswordIsMaskedEverywhereAndSavedProtected)
{
    Start(Bom + "alias=old|url=|host=|port=|login=me|password=plain pw\r\n");
    Show();
    QTableWidgetItem* cell = List->ListView1->item(0, 5);
    EXPECT_EQ(cell->text(), PasswordMask);
    EXPECT_TRUE(cell->toolTip().isEmpty());
    List->ListView1->setCurrentItem(cell);
    QApplication::clipboard()->clear();
    QTest::keySequence(List->ListView1, QKeySequence::Copy);
    EXPECT_EQ(QApplication::clipboard()->text(), PasswordMask);

    ASSERT_TRUE(EditModal([&] { List->ButtonEdit->click(); },
        [&](TFormCamEdit& d) {
            EXPECT_EQ(d.Edit6->text(), "plain pw");
            EXPECT_FALSE(d.Edit6->displayText().contains("plain"));
            d.Edit6->selectAll();
            QApplication::clipboard()->clear();
            QTest::keySequence(d.Edit6, QKeySequence::Copy);
            EXPECT_FALSE(QApplication::clipboard()->text().contains("plain"));
        }));

    List->ButtonSave->click();
    const QByteArray file = ListFile();
    EXPECT_FALSE(file.contains("plain"));
    const QString line = CameraListLines.value(0);
    ASSERT_TRUE(line.startsWith("alias=old|url=|host=|port=|login=me|password=")) << line.toStdString();
    EXPECT_EQ(UnprotectPassword(line.section('|', 5).mid(9)), "plain pw");
    EXPECT_EQ(ReadCameraLine(line).UserPassword, "plain pw");
}

TEST_F(CameraListFormTest, EditChangesTheTopMostSelectedRowOnly)
{
    Start(Bom + "alias=r0\r\nalias=r1\r\nalias=r2\r\nalias=r3\r\n");
    Show();
    List->ListView1->clearSelection();
    EXPECT_FALSE(EditModal([&] { List->ButtonEdit->click(); }));

    SelectRows({ 3, 1, 2 });
    ASSERT_EQ(List->ListView1->selectionModel()->selectedRows().size(), 3);
    const Row edited = { "new", "http://x", " h ", "not a port", "", "pw" };
    ASSERT_TRUE(EditModal([&] { List->Edit1->trigger(); },
        [&](TFormCamEdit& d) {
            EXPECT_EQ(d.windowTitle(), "Edit");
            EXPECT_EQ(Texts(d), Row({ "r1", "", "", "", "", "" }));
            Fill(d, edited);
            // Enter is no default: the dialog stays open until "OK".
            QTest::keyClick(d.Edit1, Qt::Key_Return);
            EXPECT_TRUE(d.isVisible());
            d.Button1->click();
        }));
    EXPECT_EQ(Rows(),
        std::vector<Row>(
            { { "r0", "", "", "", "", "" }, edited, { "r2", "", "", "", "", "" }, { "r3", "", "", "", "", "" } }));

    // Esc cancels without a change.
    SelectRows({ 0 });
    ASSERT_TRUE(EditModal([&] { List->ButtonEdit->click(); },
        [&](TFormCamEdit& d) {
            Type(d.Edit1, "discarded");
            QTest::keyClick(d.Edit1, Qt::Key_Escape);
            EXPECT_FALSE(d.isVisible());
        }));
    EXPECT_EQ(List->RowValues(0).value(0), "r0");
}

TEST_F(CameraListFormTest, DeleteRemovesEverySelectedRowAndKeepsUnsavedRowsAcrossHiding)
{
    Start(Bom + "alias=r0\r\nalias=r1\r\nalias=r2\r\nalias=r3\r\nalias=r4\r\n");
    const QStringList before = CameraListLines;
    Show();
    List->ListView1->clearSelection();
    List->ButtonDelete->click();
    EXPECT_EQ(List->RowCount(), 5);

    SelectRows({ 4, 0, 2 });
    List->Delete1->trigger();
    EXPECT_EQ(Rows(), std::vector<Row>({ { "r1", "", "", "", "", "" }, { "r3", "", "", "", "", "" } }));

    List->close();
    Main->CameraList1->trigger();
    EXPECT_EQ(List->RowCount(), 2);
    EXPECT_EQ(CameraListLines, before);
}

TEST_F(CameraListFormTest, AddDialogsLeftOpenAppendTheirOwnRowsAfterAnEdit)
{
    Start(Bom + "alias=r0\r\n");
    Show();
    List->ButtonAdd->click();
    QPointer<TFormCamEdit> first = FormCamEdit;
    List->ButtonAdd->click();
    QPointer<TFormCamEdit> second = FormCamEdit;
    ASSERT_TRUE(first && second && first != second);
    EXPECT_TRUE(first->isVisible() && second->isVisible());
    EXPECT_EQ(Texts(*first), Row({ "", "", "", "", "", "" }));
    Fill(*first, { "first", "u1", "", "", "", "" });
    Fill(*second, { "second", "u2", "", "", "", "" });

    SelectRows({ 0 });
    ASSERT_TRUE(EditModal([&] { List->ButtonEdit->click(); },
        [&](TFormCamEdit& d) {
            Type(d.Edit1, "edited");
            d.Button1->click();
        }));
    EXPECT_EQ(first->windowTitle(), "Add");
    second->Button1->click();
    first->Button1->click();
    EXPECT_EQ(Rows(),
        std::vector<Row>({ { "edited", "", "", "", "", "" }, { "second", "u2", "", "", "", "" },
            { "first", "u1", "", "", "", "" } }));
    EXPECT_FALSE(first && first->isVisible());
}

TEST_F(CameraListFormTest, SavingAnEmptyListWritesNoLinesAndNoSamples)
{
    Start(QByteArray());
    ASSERT_EQ(List->RowCount(), 0);
    List->ButtonAdd->click();
    Fill(*FormCamEdit, { "gone", "", "", "", "", "" });
    FormCamEdit->Button1->click();
    ASSERT_EQ(List->RowCount(), 1);
    SelectRows({ 0 });
    List->ButtonDelete->click();
    List->ButtonSave->click();

    EXPECT_EQ(ListFile(), Bom);
    EXPECT_TRUE(CameraListLines.isEmpty());
}

TEST_F(CameraListFormTest, FailedWriteShowsTheErrorAndChangesNothingSoSaveCanBeRepeated)
{
    Start(Bom + "alias=kept\r\n");
    const QByteArray before = ListFile();
    const QStringList lines = CameraListLines;
    Show();
    List->ButtonAdd->click();
    Fill(*FormCamEdit, { "new", "", "", "", "", "" });
    FormCamEdit->Button1->click();

    struct Blocker {
        const char* Name;
        std::function<void()> Block, Unblock;
        bool NeedsNonRoot;
    };
    const QString program = Folders.Program();
    const QString moved = Folders.Root.path() + "/list.moved";
    const Blocker blockers[] = {
        { "read-only data folder", [&] { QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner); },
            [&] { QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); }, true },
        // Even the superuser cannot put a file where a folder is.
        { "list.txt is a folder",
            [&] {
                QFile::rename(ListPath(), moved);
                QDir(program).mkpath("list.txt/inside");
            },
            [&] {
                QDir(ListPath()).removeRecursively();
                QFile::rename(moved, ListPath());
            },
            false },
    };
    for (const Blocker& b : blockers) {
        if (b.NeedsNonRoot && geteuid() == 0)
            continue;
        SCOPED_TRACE(b.Name);
        Main->TimerCamLoad->stop();
        b.Block();
        {
            testenv::TDialogRecorder dialogs;
            List->ButtonSave->click();
            ASSERT_EQ(dialogs.Requests.size(), 1u);
            EXPECT_TRUE(dialogs.Requests[0].Text.contains("list.txt")) << dialogs.Requests[0].Text.toStdString();
        }
        b.Unblock();
        EXPECT_EQ(ListFile(), before);
        EXPECT_EQ(CameraListLines, lines);
        EXPECT_FALSE(Main->TimerCamLoad->isActive());
        EXPECT_EQ(Rows(), std::vector<Row>({ { "kept", "", "", "", "", "" }, { "new", "", "", "", "", "" } }));
    }

    List->ButtonSave->click();
    EXPECT_EQ(CameraListLines,
        QStringList({ "alias=kept|url=|host=|port=|login=|password=", "alias=new|url=|host=|port=|login=|password=" }));
    EXPECT_TRUE(Main->TimerCamLoad->isActive());
}

// A list the user may not read (or was made read-only) is never replaced by a Save:
// without it, an unrelated Add would wipe every camera the user could not see.
TEST_F(CameraListFormTest, SaveRefusesToReplaceAListTheUserMayNotWrite)
{
    const QByteArray cameras = Bom + "alias=hidden|url=http://cam/|host=|port=|login=|password=\r\n";
    testenv::TFolders::Write(ListPath(), cameras);
    ::chmod(QFile::encodeName(ListPath()).constData(), 0);
    {
        testenv::TDialogRecorder dialogs;
        Main = std::make_unique<TAppForm>();
        FormCameraList = new TFormCameraList(CameraListHostOf(*Main), Main.get());
        List = FormCameraList;
        Show();
        List->ButtonAdd->click();
        Fill(*FormCamEdit, { "new", "", "", "", "", "" });
        FormCamEdit->Button1->click();
        Main->TimerCamLoad->stop();
        const size_t before = dialogs.Requests.size();
        List->ButtonSave->click();
        ASSERT_EQ(dialogs.Requests.size(), before + 1);
        EXPECT_EQ(dialogs.Requests.back().Text, "Cannot write file \"" + ListPath() + "\". Permission denied");
        EXPECT_FALSE(Main->TimerCamLoad->isActive());
    }
    ::chmod(QFile::encodeName(ListPath()).constData(), 0600);
    EXPECT_EQ(ListFile(), cameras);
}

TEST_F(CameraListFormTest, FailedReReadShowsTheErrorAndLeavesTheStartTimerOff)
{
    testenv::App();
    AppDataPath = Folders.Program() + "/";
    CameraListLines = { "alias=before" };
    QTimer timer;
    TCameraListHost host;
    host.TimerCamLoad = &timer;
    host.LoadCameraList = [] { throw std::runtime_error("Cannot read list.txt again"); };
    TFormCameraList window(host);
    testenv::TDialogRecorder dialogs;
    window.ButtonSave->click();
    ASSERT_EQ(dialogs.Requests.size(), 1u);
    EXPECT_EQ(dialogs.Requests[0].Text, "Cannot read list.txt again");
    EXPECT_FALSE(timer.isActive());
    EXPECT_EQ(CameraListLines, QStringList({ "alias=before" }));
    EXPECT_EQ(window.RowCount(), 1);
}

TEST_F(CameraListFormTest, BarTypedIntoAValueIsSavedAsTypedAndShiftsTheFieldsOnReading)
{
    Start(QByteArray());
    Show();
    List->ButtonAdd->click();
    Fill(*FormCamEdit, { "a|b", "u", "", "", "", "p|w" });
    FormCamEdit->Button1->click();
    EXPECT_EQ(List->RowValues(0), Row({ "a|b", "u", "", "", "", "p|w" }));
    List->ButtonSave->click();

    const QString line = CameraListLines.value(0);
    ASSERT_TRUE(line.startsWith("alias=a|b|url=u|host=|port=|login=|password=")) << line.toStdString();
    // The protected password holds no "|", so only the typed one shifts the fields.
    EXPECT_EQ(line.count('|'), 6);
    const TFormCameraList reread(TCameraListHost {});
    EXPECT_EQ(reread.RowValues(0), Row({ "a", "b", "url=u", "host=", "port=", "login=" }));
}

} // namespace
