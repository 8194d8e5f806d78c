/*
 * Adds a camera row to TFormCameraList or edits one. The constructor builds six labelled line
 * edits and OK/Cancel buttons. Showing the dialog centres it and, in Edit mode, fills the edits
 * from the list's row through a persistent index. OK hands the six texts back through AppendRow or
 * SetRowValues and accepts, while Cancel and a plain Escape reject. The dialog deletes itself when
 * closed, and FormCamEdit tracks the one created last.
 */
#include "cameras/cameditform.h"

#include "cameras/cameralistform.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Placement.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

QPointer<TFormCamEdit> FormCamEdit;

namespace
{

constexpr int ClientWidth = 363;
constexpr int ClientHeight = 229;

QPushButton* makeButton(QWidget* parent, const char* name, const char* caption)
{
    auto* button = new QPushButton(QString::fromLatin1(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    // No default button: Enter presses nothing.
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setFixedSize(75, 25);
    return button;
}

} // namespace

// The flags keep a title bar with only the system menu and close button and ask for a fixed-size
// frame; setFixedSize below pins the size the layout would otherwise change.
TFormCamEdit::TFormCamEdit(TFormCameraList* List, TCamEditMode Mode, const QPersistentModelIndex& Row)
    : QDialog(List,
        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
            | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , FList(List)
    , FMode(Mode)
    , FRow(Row)
{
    setObjectName(QStringLiteral("FormCamEdit"));
    setWindowTitle(FMode == TCamEditMode::Add ? QStringLiteral("Add") : QStringLiteral("Edit"));
    setFont(QFont(QStringLiteral("Segoe UI"), 9));
    // A closed dialog is never shown again, so it goes at once.
    setAttribute(Qt::WA_DeleteOnClose);
    // Controls come first: the connects below use Button1 and Button2, which stay null until
    // BuildControls sets them.
    BuildControls();
    setFixedSize(ClientWidth, ClientHeight);
    connect(Button1, &QPushButton::clicked, this, ui::Guarded([this] { Button1Click(Button1); }));
    connect(Button2, &QPushButton::clicked, this, ui::Guarded([this] { Button2Click(Button2); }));
    FormCamEdit = this;
}

TFormCamEdit::~TFormCamEdit() = default;

void TFormCamEdit::BuildControls()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    // The three arrays run in step: entry i holds the caption, the label field and the edit field
    // of grid row i, so the loop both creates the widgets and stores them in the members.
    const char* const captions[6] = { "Alias:", "URL:", "Host:", "Port:", "Login:", "Password:" };
    QLabel** labels[6] = { &Label1, &Label2, &Label3, &Label4, &Label5, &Label6 };
    QLineEdit** edits[6] = { &Edit1, &Edit2, &Edit3, &Edit4, &Edit5, &Edit6 };
    for (int i = 0; i < 6; ++i) {
        auto* label = new QLabel(QString::fromLatin1(captions[i]), this);
        label->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("Edit%1").arg(i + 1));
        label->setBuddy(edit);
        grid->addWidget(label, i, 0);
        grid->addWidget(edit, i, 1);
        *labels[i] = label;
        *edits[i] = edit;
    }
    // Masked: the edit also refuses to copy or cut its text.
    Edit6->setEchoMode(QLineEdit::Password);
    column->addLayout(grid);
    // The stretch takes the spare height of the fixed-size dialog, which keeps the buttons at the
    // bottom.
    column->addStretch(1);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    Button1 = makeButton(this, "Button1", "OK");
    Button2 = makeButton(this, "Button2", "Cancel");
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    column->addLayout(buttons);
}

// The order matches the list's columns: alias, URL, host, port, login, then the password in plain
// text.
QStringList TFormCamEdit::Values() const
{
    return { Edit1->text(), Edit2->text(), Edit3->text(), Edit4->text(), Edit5->text(), Edit6->text() };
}

// Only shows the program asks for centre and fill the dialog. Spontaneous ones come from the
// window system, such as restoring a minimised window, and would otherwise overwrite what the user
// typed.
void TFormCamEdit::showEvent(QShowEvent* e)
{
    if (!e->spontaneous()) {
        if (FList)
            ui::CentreOver(this, FList->parentWidget() ? FList->parentWidget()->window() : FList.data());
        FormShow(this);
    }
    QDialog::showEvent(e);
}

void TFormCamEdit::FormShow(QObject*)
{
    // A persistent index follows its row when rows above it are removed and turns invalid when the
    // row itself goes, so a deleted row leaves the edits empty. Missing values read as empty
    // strings.
    if (FMode != TCamEditMode::Edit || !FList || !FRow.isValid())
        return;
    const QStringList values = FList->RowValues(FRow.row());
    QLineEdit* const edits[6] = { Edit1, Edit2, Edit3, Edit4, Edit5, Edit6 };
    for (int i = 0; i < 6; ++i)
        edits[i]->setText(values.value(i));
}

void TFormCamEdit::Button1Click(QObject*)
{
    // If the list is gone or, in Edit mode, its row was removed, nothing is written, but the
    // dialog still closes as accepted.
    if (FList) {
        if (FMode == TCamEditMode::Add)
            FList->AppendRow(Values());
        else if (FRow.isValid())
            FList->SetRowValues(FRow.row(), Values());
    }
    accept();
}

void TFormCamEdit::Button2Click(QObject*)
{
    reject();
}

void TFormCamEdit::keyPressEvent(QKeyEvent* e)
{
    // Escape takes the Cancel button's path, so it rejects exactly as a click would.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        Button2->click();
        return;
    }
    QDialog::keyPressEvent(e);
}
