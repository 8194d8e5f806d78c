/*
 * Shows a message box with a chosen set of buttons and returns the ModalResult of the one picked.
 * The buttons are always created in buttonOrder's fixed order, whatever order the flags name them
 * in. The list of created buttons links each widget to its entry, so custom captions, the default
 * button and the answer all go through it. When a dialog hook is installed, the request goes to
 * the hook and the box is never shown.
 */
#include "platform/ui/ConfirmDialog.h"

#include "platform/ui/Dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <vector>

namespace
{

// Ties a button flag to the box's standard button and to the value ConfirmDialog returns for it.
struct ButtonKind {
    TDialogButton button;
    QMessageBox::StandardButton standard; // NoButton: a button of our own
    int result;
};

// The fixed order in which a message dialog creates its buttons.
const ButtonKind buttonOrder[] = {
    { TDialogButton::Yes, QMessageBox::Yes, ModalResult::Yes },
    { TDialogButton::No, QMessageBox::No, ModalResult::No },
    { TDialogButton::OK, QMessageBox::Ok, ModalResult::Ok },
    { TDialogButton::Cancel, QMessageBox::Cancel, ModalResult::Cancel },
    { TDialogButton::Abort, QMessageBox::Abort, ModalResult::Abort },
    { TDialogButton::Retry, QMessageBox::Retry, ModalResult::Retry },
    { TDialogButton::Ignore, QMessageBox::Ignore, ModalResult::Ignore },
    { TDialogButton::All, QMessageBox::NoButton, ModalResult::All },
    { TDialogButton::NoToAll, QMessageBox::NoToAll, ModalResult::NoToAll },
    { TDialogButton::YesToAll, QMessageBox::YesToAll, ModalResult::YesToAll },
    { TDialogButton::Help, QMessageBox::Help, ModalResult::Help },
    { TDialogButton::Close, QMessageBox::Close, ModalResult::Close },
};

QMessageBox::Icon iconOf(TDialogType type)
{
    switch (type) {
    case TDialogType::Warning:
        return QMessageBox::Warning;
    case TDialogType::Error:
        return QMessageBox::Critical;
    case TDialogType::Information:
        return QMessageBox::Information;
    case TDialogType::Confirmation:
        return QMessageBox::Question;
    case TDialogType::Custom:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

int ConfirmDialog(const QString& Msg, TDialogType DlgType, TDialogButtons Buttons, const QString& Caption,
    const QStringList& ButtonCaptions)
{
    // Over the active window but not its child, so that window may go while the box runs.
    QMessageBox box(iconOf(DlgType), Caption, Msg, QMessageBox::NoButton);
    struct Created {
        QAbstractButton* widget;
        const ButtonKind* kind;
    };
    std::vector<Created> created;
    for (const ButtonKind& k : buttonOrder) {
        if (!Buttons.testFlag(k.button))
            continue;
        // All has no standard button, so it gets a button with its own caption in the Yes role.
        QAbstractButton* b = k.standard != QMessageBox::NoButton
            ? static_cast<QAbstractButton*>(box.addButton(k.standard))
            : box.addButton(QMessageBox::tr("&All"), QMessageBox::YesRole);
        created.push_back({ b, &k });
    }
    // Captions go to the created buttons by position in buttonOrder's order, not the order of the
    // flags. Extra captions are ignored, and buttons without a caption keep their standard text.
    for (size_t i = 0; i < created.size() && i < size_t(ButtonCaptions.size()); ++i)
        created[i].widget->setText(ButtonCaptions[qsizetype(i)]);
    // The first of OK, Yes and Retry that is present becomes the default, so when both Yes and OK
    // are shown, OK wins.
    const TDialogButton defaults[] = { TDialogButton::OK, TDialogButton::Yes, TDialogButton::Retry };
    const Created* defaultButton = nullptr;
    for (TDialogButton wanted : defaults) {
        for (const Created& c : created)
            if (c.kind->button == wanted && !defaultButton)
                defaultButton = &c;
    }
    // Every button here comes from QMessageBox::addButton, which returns a QPushButton, so the
    // cast holds.
    if (defaultButton)
        box.setDefaultButton(static_cast<QPushButton*>(defaultButton->widget));

    if (ui::HasDialogHook()) {
        // The hook receives each button's standard value and current text, custom captions
        // included, rather than the widgets themselves.
        ui::DialogRequest request { ui::DialogKind::Message, Caption, Msg, {}, box.icon() };
        for (const Created& c : created) {
            request.Buttons << c.kind->standard;
            request.ButtonTexts << c.widget->text();
        }
        request.DefaultButton = defaultButton ? defaultButton->kind->standard : QMessageBox::NoButton;
        const int answer = ui::AskHook(request).Button;
        // The answer is compared only with the standard values. A button that has none, such as
        // All, cannot be matched, and an unknown answer gives Cancel.
        for (const Created& c : created)
            if (c.kind->standard != QMessageBox::NoButton && c.kind->standard == answer)
                return c.kind->result;
        return ModalResult::Cancel;
    }

    ui::PlaceOver(box, QApplication::activeWindow());
    box.exec();
    const QAbstractButton* clicked = box.clickedButton();
    for (const Created& c : created)
        if (c.widget == clicked)
            return c.kind->result;
    // If the clicked button is not in the list, or no button was clicked, the result is Cancel.
    return ModalResult::Cancel;
}
