#pragma once
// The camera list window: the network cameras of "list.txt" as rows of six values,
// changed through the edit dialog and written back by "Save". Created hidden at start,
// shown without blocking. The rows live in ListView1 only; the password of a row is
// held in memory and never shown.

#include <QIcon>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>

class QAction;
class QMenu;
class QPushButton;
class QTableWidget;

// One row as read from a line and written back: the six values the window edits, the
// password's stored form while the user has not changed the password (empty: store the
// password anew), and the fields beyond the sixth as read, with their leading "|".
struct TCameraListRow {
    QStringList Values;
    QString StoredPassword;
    QString Tail;
};

// What the window needs of the main window.
struct TCameraListHost {
    // Reads "list.txt" back into CameraListLines; raises on failure.
    std::function<void()> LoadCameraList;
    // The start timer; enabled after a successful Save so the start sequence runs again.
    QPointer<QTimer> TimerCamLoad;
    // A picture of the main window's image collection by name.
    std::function<QIcon(const QString& Name)> ImageCollection1;
};

class TFormCameraList : public QWidget
{
    Q_OBJECT
public:
    // Parent: the main window, which the window is centred over. Runs FormCreate.
    explicit TFormCameraList(TCameraListHost Host, QWidget* parent = nullptr);
    ~TFormCameraList() override;

    // Shows the window without blocking, or brings it forward when it is shown already.
    void ShowList();

    void FormCreate(QObject* Sender);
    void ButtonAddClick(QObject* Sender);
    void ButtonDeleteClick(QObject* Sender);
    void ButtonEditClick(QObject* Sender);
    void ButtonSaveClick(QObject* Sender);
    void Edit1Click(QObject* Sender);
    void Delete1Click(QObject* Sender);

    // The six values of a row (alias, URL, host, port, login, password).
    int RowCount() const;
    QStringList RowValues(int Row) const;
    // A new row: nothing stored for it yet.
    void AppendRow(const QStringList& Values);
    // New values for a row; a changed password drops the stored form read for it.
    void SetRowValues(int Row, const QStringList& Values);

    QWidget* Panel1 = nullptr;
    QPushButton* ButtonAdd = nullptr;
    QPushButton* ButtonDelete = nullptr;
    QPushButton* ButtonEdit = nullptr;
    QPushButton* ButtonSave = nullptr;
    QTableWidget* ListView1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Edit1 = nullptr;
    QAction* N1 = nullptr;
    QAction* Delete1 = nullptr;

private:
    void BuildControls();
    void BindHandlers();
    void AppendStoredRow(const TCameraListRow& Row);
    TCameraListRow StoredRow(int Row) const;
    void PutRow(int Row, const TCameraListRow& Stored);

    TCameraListHost FHost;
    bool FPlaced = false;
};

// The text the "Password" column shows for a password that is not empty, and the "URL"
// column in place of the password of an address's "user:password@".
extern const QString PasswordMask;

// The values of one line of CameraListLines as the window reads them: split at every
// "|", six fields, each without its own key when it begins with it exactly; nothing
// trimmed; the password through UnprotectPassword.
QStringList CameraListRow(const QString& Line);
TCameraListRow ReadCameraListRow(const QString& Line);

// The line "Save" writes for a row: the six keyed fields, the password in its stored
// form (kept as read, else protected now), then the fields beyond the sixth as read.
QString CameraListLine(const TCameraListRow& Row);

// The one camera list window, created by the entry point after the detection settings.
extern TFormCameraList* FormCameraList;

// Shows FormCameraList (TAppForm's pencil button and "Camera List..." item).
void ShowFormCameraList();
