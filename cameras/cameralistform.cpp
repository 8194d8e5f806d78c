/*
 * Shows the camera lines as a six-column QTableWidget and turns lines into rows and back.
 * FormCreate parses each line of CameraListLines with ReadCameraListRow, and PutRow stores it.
 * Each cell gets visible text. Under custom roles, the password cell also holds the plain
 * password, its stored form and the extra fields, and the URL cell holds the typed address.
 * TFormCamEdit reads rows through RowValues and writes them through AppendRow or SetRowValues.
 * Save rebuilds every line with StoredRow and CameraListLine, writes the file, then calls the host
 * back.
 */
#include "cameras/cameralistform.h"

#include "cameras/CamPassword.h"
#include "cameras/SampleCamList.h"
#include "cameras/cameditform.h"
#include "platform/camera/CameraUrl.h"
#include "platform/os/AppGlobals.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Placement.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

TFormCameraList* FormCameraList = nullptr;

// Always the same length, so not even the password's length shows.
const QString PasswordMask = QString(8, QChar(0x25CF));

namespace
{

constexpr int ClientWidth = 780;
constexpr int ClientHeight = 475;
constexpr int PasswordColumn = 5;
constexpr int ColumnCount = 6;

// The prefix each field may begin with, in column order; a field without it is taken whole.
const char* const Keys[ColumnCount] = { "alias=", "url=", "host=", "port=", "login=", "password=" };

// Held by a row's password cell: the plain password beside the mask the cell shows; the
// password's stored form as read, kept while the user leaves the password as it was (so a
// password that cannot be turned back here is not lost by a Save); and the fields beyond
// the sixth as read, which the window does not edit.
constexpr int PasswordRole = Qt::UserRole + 1;
constexpr int StoredPasswordRole = Qt::UserRole + 2;
constexpr int TailRole = Qt::UserRole + 3;
// The URL cell shows the address with the password of its user info masked; the address
// as typed is held beside it.
constexpr int UrlColumn = 1;
constexpr int UrlRole = Qt::UserRole + 4;

QPushButton* makeButton(QWidget* parent, const char* name, const char* caption)
{
    auto* button = new QPushButton(QString::fromLatin1(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedSize(75, 24);
    return button;
}

// Each slot copies the handler and runs it through ui::SafeCall every time the signal fires.
template <class F> auto guarded(F handler)
{
    return [handler] { ui::SafeCall(handler); };
}

} // namespace

// Fields the line lacks read as empty. For example, "alias=Gate|url=u" gives Gate and u, then
// empty host, port and login, and UnprotectPassword of an empty field, with no tail.
// "a|b|c|d|e|f|g|h" gives the tail "|g|h".
TCameraListRow ReadCameraListRow(const QString& Line)
{
    const QStringList fields = Line.split(u'|');
    TCameraListRow row;
    for (int i = 0; i < ColumnCount; ++i) {
        QString field = fields.value(i);
        const QLatin1String key(Keys[i]);
        if (field.startsWith(key, Qt::CaseSensitive))
            field.remove(0, key.size());
        row.Values.append(field);
    }
    // The raw field is kept only when it is in protected form, so CameraListLine can write it back
    // unchanged; any other password is protected anew on Save.
    if (IsProtectedPassword(row.Values[PasswordColumn]))
        row.StoredPassword = row.Values[PasswordColumn];
    row.Values[PasswordColumn] = UnprotectPassword(row.Values[PasswordColumn]);
    if (fields.size() > ColumnCount)
        row.Tail = u'|' + fields.mid(ColumnCount).join(u'|');
    return row;
}

QStringList CameraListRow(const QString& Line)
{
    return ReadCameraListRow(Line).Values;
}

QString CameraListLine(const TCameraListRow& Row)
{
    const QStringList& v = Row.Values;
    // An empty stored form means the password is new or changed, so it is protected from the plain
    // text now.
    const QString password
        = Row.StoredPassword.isEmpty() ? ProtectPassword(v.value(PasswordColumn)) : Row.StoredPassword;
    return MakeStoredCameraLine(v.value(0), v.value(1), v.value(2), v.value(3), v.value(4), password) + Row.Tail;
}

TFormCameraList::TFormCameraList(TCameraListHost Host, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , FHost(std::move(Host))
{
    setObjectName(QStringLiteral("FormCameraList"));
    setWindowTitle(QStringLiteral("Camera List"));
    setFont(QFont(QStringLiteral("Segoe UI"), 9));
    // BuildControls must come first: BindHandlers connects to the widgets it creates, and
    // FormCreate fills ListView1.
    BuildControls();
    resize(ClientWidth, ClientHeight);
    BindHandlers();
    FormCreate(this);
}

TFormCameraList::~TFormCameraList()
{
    // The global is cleared only while it still points at this window.
    if (FormCameraList == this)
        FormCameraList = nullptr;
}

void TFormCameraList::BuildControls()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(30);
    auto* row = new QHBoxLayout(Panel1);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(3);
    ButtonAdd = makeButton(Panel1, "ButtonAdd", "Add");
    ButtonDelete = makeButton(Panel1, "ButtonDelete", "Delete");
    ButtonEdit = makeButton(Panel1, "ButtonEdit", "Edit");
    ButtonSave = makeButton(Panel1, "ButtonSave", "Save");
    if (FHost.ImageCollection1)
        ButtonSave->setIcon(FHost.ImageCollection1(QStringLiteral("Item8")));
    for (QPushButton* b : { ButtonAdd, ButtonDelete, ButtonEdit, ButtonSave })
        row->addWidget(b);
    row->addStretch(1);
    column->addWidget(Panel1);

    ListView1 = new QTableWidget(0, ColumnCount, this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setHorizontalHeaderLabels({ QStringLiteral("Alias"), QStringLiteral("URL"), QStringLiteral("Host"),
        QStringLiteral("Port"), QStringLiteral("Login"), QStringLiteral("Password") });
    ListView1->setShowGrid(true);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // No in-place editing, and the items also lack ItemIsEditable. Every change goes through the
    // edit dialog, which keeps the hidden roles in step with the text.
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setDragEnabled(false);
    ListView1->setWordWrap(false);
    ListView1->verticalHeader()->hide();
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    QHeaderView* header = ListView1->horizontalHeader();
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int c = 0; c < ColumnCount; ++c) {
        // The URL column takes the spare width; the others start at 100 pixels and can be dragged.
        header->setSectionResizeMode(c, c == 1 ? QHeaderView::Stretch : QHeaderView::Interactive);
        if (c != 1)
            header->resizeSection(c, 100);
    }
    column->addWidget(ListView1, 1);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Edit1 = PopupMenu1->addAction(QStringLiteral("Edit"));
    Edit1->setObjectName(QStringLiteral("Edit1"));
    N1 = PopupMenu1->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    Delete1 = PopupMenu1->addAction(QStringLiteral("Delete"));
    Delete1->setObjectName(QStringLiteral("Delete1"));
}

void TFormCameraList::BindHandlers()
{
    connect(ButtonAdd, &QPushButton::clicked, this, guarded([this] { ButtonAddClick(ButtonAdd); }));
    connect(ButtonDelete, &QPushButton::clicked, this, guarded([this] { ButtonDeleteClick(ButtonDelete); }));
    connect(ButtonEdit, &QPushButton::clicked, this, guarded([this] { ButtonEditClick(ButtonEdit); }));
    connect(ButtonSave, &QPushButton::clicked, this, guarded([this] { ButtonSaveClick(ButtonSave); }));
    connect(Edit1, &QAction::triggered, this, guarded([this] { Edit1Click(Edit1); }));
    connect(Delete1, &QAction::triggered, this, guarded([this] { Delete1Click(Delete1); }));
    // The table reports the point in its viewport's coordinates, so it is mapped from the viewport
    // to place the menu under the cursor.
    connect(ListView1, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& at) { PopupMenu1->popup(ListView1->viewport()->mapToGlobal(at)); });
}

void TFormCameraList::ShowList()
{
    ui::ShowModeless(this, FPlaced);
}

void TFormCameraList::FormCreate(QObject*)
{
    // Appends without clearing, so each call adds the lines again after the rows already there.
    for (const QString& line : CameraListLines)
        AppendStoredRow(ReadCameraListRow(line));
}

int TFormCameraList::RowCount() const
{
    return ListView1->rowCount();
}

QStringList TFormCameraList::RowValues(int Row) const
{
    QStringList values;
    for (int c = 0; c < ColumnCount; ++c) {
        const QTableWidgetItem* item = ListView1->item(Row, c);
        // The password and URL come from their hidden roles, not the masked text. A missing item,
        // as for a row out of range, gives an empty string.
        const int role = c == PasswordColumn ? PasswordRole : c == UrlColumn ? UrlRole : Qt::DisplayRole;
        values.append(item ? item->data(role).toString() : QString());
    }
    return values;
}

void TFormCameraList::AppendRow(const QStringList& Values)
{
    // With no stored form and no tail, Save protects the password and writes only the six fields.
    AppendStoredRow({ Values, {}, {} });
}

void TFormCameraList::AppendStoredRow(const TCameraListRow& Row)
{
    const int row = ListView1->rowCount();
    ListView1->insertRow(row);
    PutRow(row, Row);
}

void TFormCameraList::SetRowValues(int Row, const QStringList& Values)
{
    if (Row < 0 || Row >= ListView1->rowCount())
        return;
    TCameraListRow row = StoredRow(Row);
    // The new password is compared with the plain one held now. With stored form S and plain
    // "abc", new values with "abc" keep S, while "abd" clears it so Save protects "abd". The tail
    // is kept either way.
    if (Values.value(PasswordColumn) != row.Values.value(PasswordColumn))
        row.StoredPassword.clear();
    row.Values = Values;
    PutRow(Row, row);
}

TCameraListRow TFormCameraList::StoredRow(int Row) const
{
    // The reverse of PutRow: the stored form and tail come from the password cell only.
    TCameraListRow row { RowValues(Row), {}, {} };
    if (const QTableWidgetItem* item = ListView1->item(Row, PasswordColumn)) {
        row.StoredPassword = item->data(StoredPasswordRole).toString();
        row.Tail = item->data(TailRole).toString();
    }
    return row;
}

void TFormCameraList::PutRow(int Row, const TCameraListRow& Stored)
{
    for (int c = 0; c < ColumnCount; ++c) {
        // setItem replaces and deletes the old item, so all six cells are rebuilt on each call,
        // flagged only selectable and enabled.
        auto* item = new QTableWidgetItem();
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        const QString value = Stored.Values.value(c);
        if (c == PasswordColumn) {
            item->setData(PasswordRole, value);
            item->setData(StoredPasswordRole, Stored.StoredPassword);
            item->setData(TailRole, Stored.Tail);
            // An empty password shows nothing, so the column still tells set from unset.
            item->setText(value.isEmpty() ? QString() : PasswordMask);
        } else if (c == UrlColumn) {
            item->setData(UrlRole, value);
            // The typed address stays in UrlRole for RowValues; only the shown text is masked.
            item->setText(QString::fromStdString(WithPasswordMasked(value.toStdString(), PasswordMask.toStdString())));
        } else {
            item->setText(value);
        }
        ListView1->setItem(Row, c, item);
    }
}

void TFormCameraList::ButtonAddClick(QObject*)
{
    // Modeless: each click opens another dialog, which adds its row on OK and deletes itself when
    // closed.
    auto* dialog = new TFormCamEdit(this, TCamEditMode::Add);
    dialog->show();
}

void TFormCameraList::ButtonEditClick(QObject*)
{
    const QModelIndexList selected = ListView1->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    // The topmost selected row is edited, whatever order selectedRows gives: with rows 7 and 3
    // selected, row 3 opens.
    const auto top = std::min_element(
        selected.begin(), selected.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    auto* dialog = new TFormCamEdit(this, TCamEditMode::Edit, QPersistentModelIndex(*top));
    // Modal, unlike Add; the persistent index keeps pointing at the row while the dialog is open.
    dialog->exec();
}

void TFormCameraList::ButtonDeleteClick(QObject*)
{
    QList<int> rows;
    for (const QModelIndex& index : ListView1->selectionModel()->selectedRows())
        rows.append(index.row());
    // From the bottom up, so the rows still to go keep their positions.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (int row : rows)
        ListView1->removeRow(row);
}

void TFormCameraList::ButtonSaveClick(QObject*)
{
    QStringList lines;
    // Lines come from every row in table order, each with its stored password form and tail.
    for (int r = 0; r < RowCount(); ++r)
        lines.append(CameraListLine(StoredRow(r)));
    SaveCameraListFile(AppDataPath, lines);
    // The callbacks run after SaveCameraListFile returns; if LoadCameraList throws, the timer is
    // not started.
    if (FHost.LoadCameraList)
        FHost.LoadCameraList();
    if (FHost.TimerCamLoad)
        FHost.TimerCamLoad->start();
}

void TFormCameraList::Edit1Click(QObject*)
{
    // Goes through the button, so the menu shares its guarded handler.
    ButtonEdit->click();
}

void TFormCameraList::Delete1Click(QObject*)
{
    ButtonDelete->click();
}

void ShowFormCameraList()
{
    // Does nothing before the window is created or after it is destroyed.
    if (FormCameraList)
        FormCameraList->ShowList();
}
