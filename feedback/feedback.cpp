/*
 * Builds the feedback dialog and turns a click on Send into a request. The dialog has two toggling
 * panels for like and dislike, a message box, an e-mail box and a Send button. The panels report
 * presses through their MouseDown signal to Toggle, which keeps at most one of them selected.
 * BitBtn1Click reads the panels, the memo and the e-mail box, checks them, and hands the fields to
 * SendFeedbackRequest under a busy cursor. Because the window deletes itself on close, closing it
 * by Escape or after a delivery frees it.
 */
#include "feedback/feedback.h"

#include "platform/rtl/StrUtils.h"

#include "feedback/FeedbackRequest.h"
#include "language/translation.h"
#include "platform/os/AppGlobals.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Memo.h"
#include "platform/ui/PictureButton.h"
#include "platform/ui/Placement.h"
#include "platform/ui/ProgramFont.h"
#include "resources/Resources.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <exception>

// A tracking pointer, which Qt sets to null when the window it points at is deleted.
QPointer<TFeedbackForm> FeedbackForm;

namespace
{

// These English captions are translated for display but sent as they are, so the server sees the
// English text whatever the language.
const QString LikeCaption = QStringLiteral("I like it!");
const QString DislikeCaption = QStringLiteral("I dislike it!");

// Both colours are read from the application palette on each call, so a panel's stored colour is
// compared with the palette as it is now.
QColor ButtonFace()
{
    return QApplication::palette().color(QPalette::Button);
}

QColor Highlight()
{
    return QApplication::palette().color(QPalette::Highlight);
}

QPixmap Picture(const QString& name, int size)
{
    return QIcon(resources::IconFolder() + "/" + name + ".svg").pixmap(size, size);
}

// A fixed-height strip without bevel, its children laid out left to right.
QWidget* Strip(const QString& name, int height, QWidget* parent)
{
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    w->setFixedHeight(height);
    auto* layout = new QHBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return w;
}

// The arrow with the hourglass while a request runs, the default again on every way out.
class TBusyCursor
{
public:
    // Override cursors stack, so each object pushes one and its destructor pops exactly that one,
    // also when an exception leaves the scope.
    TBusyCursor() { QApplication::setOverrideCursor(Qt::BusyCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

} // namespace

TFeedbackPanel::TFeedbackPanel(QWidget* parent)
    : QFrame(parent)
{
    setFrameShape(QFrame::Panel);
    setLineWidth(1);
    setAutoFillBackground(true);
    setCursor(Qt::PointingHandCursor);
    setFont(ui::ProgramFont(16, ui::Pixels, false));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    Image = new QLabel(this);
    Image->setFixedSize(32, 32);
    Image->setScaledContents(true);
    Image->setAttribute(Qt::WA_TranslucentBackground);
    FText = new QLabel(this);
    FText->setAlignment(Qt::AlignCenter);
    layout->addWidget(Image);
    layout->addWidget(FText, 1);
    // Starting plain also sets FColor. Without this call FColor would be an invalid colour, which
    // differs from the button face, so the panel would count as selected.
    SetSelected(false);
}

bool TFeedbackPanel::Selected() const
{
    // Selection is derived from the stored colour rather than kept as a flag, so it always matches
    // what SetSelected last painted.
    return FColor != ButtonFace();
}

void TFeedbackPanel::SetSelected(bool selected)
{
    FColor = selected ? Highlight() : ButtonFace();
    QPalette p = palette();
    p.setColor(QPalette::Window, FColor);
    // The font colour follows the background, highlighted text on the highlight, so the caption
    // stays readable either way.
    p.setColor(QPalette::WindowText,
        QApplication::palette().color(selected ? QPalette::HighlightedText : QPalette::WindowText));
    setPalette(p);
    setFrameShadow(selected ? QFrame::Sunken : QFrame::Raised);
}

void TFeedbackPanel::SetCaption(const QString& caption)
{
    FText->setText(caption);
}

QString TFeedbackPanel::Caption() const
{
    return FText->text();
}

void TFeedbackPanel::mousePressEvent(QMouseEvent* event)
{
    // Presses on the picture reach the panel too: the picture does not take them.
    emit MouseDown(event->button());
    event->accept();
}

TFeedbackForm::TFeedbackForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FeedbackForm"));
    // Closing frees the window; nothing is kept for the next opening.
    setAttribute(Qt::WA_DeleteOnClose);
    // CustomizeWindowHint clears the default decorations, so the window gets only a title, a
    // system menu and a close button, with no minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
        | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFont(ui::ProgramFont(11, ui::Pixels, false));
    setFixedSize(525, 326);

    auto* form = new QVBoxLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(0);

    Panel3 = Strip(QStringLiteral("Panel3"), 46, this);
    Panel4 = new TFeedbackPanel(Panel3);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    // Image1 and Image2 are the panels' own picture labels, kept under these names rather than
    // made as separate widgets.
    Image1 = Panel4->Image;
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(Picture(QStringLiteral("smile"), 32));
    Panel5 = new TFeedbackPanel(Panel3);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    // Only the dislike panel has a fixed width; the like panel takes whatever is left of the
    // strip.
    Panel5->setFixedWidth(256);
    Image2 = Panel5->Image;
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setPixmap(Picture(QStringLiteral("sad"), 32));
    Panel3->layout()->setContentsMargins(3, 3, 3, 3);
    Panel3->layout()->setSpacing(6);
    Panel3->layout()->addWidget(Panel4);
    Panel3->layout()->addWidget(Panel5);
    form->addWidget(Panel3);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(ui::ProgramFont(16, ui::Pixels, false));
    Label1->setAlignment(Qt::AlignCenter);
    form->addWidget(Label1);
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setFont(ui::ProgramFont(13, ui::Pixels, true));
    Label2->setAlignment(Qt::AlignCenter);
    form->addWidget(Label2);

    Memo1 = new ui::TMemo(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->SetMaxLength(MemoMaxLength);
    Memo1->setFont(ui::ProgramFont(13, ui::Pixels, false));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setTabChangesFocus(true);
    auto* memoBox = new QVBoxLayout();
    memoBox->setContentsMargins(3, 3, 3, 3);
    memoBox->addWidget(Memo1);
    form->addLayout(memoBox, 1);

    Panel1 = Strip(QStringLiteral("Panel1"), 30, this);
    Label3 = new QLabel(Panel1);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setFont(ui::ProgramFont(13, ui::Pixels, false));
    Label3->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Edit1 = new QLineEdit(Panel1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setFont(ui::ProgramFont(13, ui::Pixels, false));
    Edit1->setMaxLength(EditMaxLength);
    Panel1->layout()->setContentsMargins(3, 3, 3, 3);
    Panel1->layout()->setSpacing(3);
    Panel1->layout()->addWidget(Label3);
    // The cast is needed because only a box layout takes a stretch factor; the e-mail box gets the
    // width that the label leaves.
    static_cast<QHBoxLayout*>(Panel1->layout())->addWidget(Edit1, 1);
    form->addWidget(Panel1);

    Panel2 = Strip(QStringLiteral("Panel2"), 39, this);
    auto* send = new ui::TPictureButton(QString(), Panel2);
    send->SetPictureMargin(5);
    BitBtn1 = send;
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setFont(ui::ProgramFont(16, ui::Pixels, false));
    BitBtn1->setFixedSize(172, 33);
    BitBtn1->setIcon(QIcon(resources::IconFolder() + "/envelope.svg"));
    BitBtn1->setIconSize(QSize(16, 16));
    // The button is neither default nor auto-default, so Enter in the e-mail box does not press
    // Send.
    BitBtn1->setAutoDefault(false);
    BitBtn1->setDefault(false);
    Panel2->layout()->setContentsMargins(3, 3, 3, 3);
    static_cast<QHBoxLayout*>(Panel2->layout())->addStretch(1);
    Panel2->layout()->addWidget(BitBtn1);
    form->addWidget(Panel2);

    setTabOrder(Memo1, Edit1);
    setTabOrder(Edit1, BitBtn1);
    Memo1->setFocus();

    connect(Panel4, &TFeedbackPanel::MouseDown, this, [this](Qt::MouseButton b) { Image1MouseDown(Panel4, b); });
    connect(Panel5, &TFeedbackPanel::MouseDown, this, [this](Qt::MouseButton b) { Image2MouseDown(Panel5, b); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { ui::SafeCall([this] { BitBtn1Click(BitBtn1); }); });
    // Escape is caught on each of these three widgets, so it closes the window wherever the focus
    // is (see eventFilter).
    for (QWidget* w : { static_cast<QWidget*>(Memo1), static_cast<QWidget*>(Edit1), static_cast<QWidget*>(BitBtn1) })
        w->installEventFilter(this);

    // Texts are set only now, once every label, panel and button exists, since FormCreate writes
    // into all of them.
    FormCreate(this);
    ui::CentreOver(this, nullptr);
}

void TFeedbackForm::FormCreate(QObject*)
{
    setWindowTitle(AppProduct + " " + TranslateText(QStringLiteral("feedback")));
    Label1->setText(TranslateText(QStringLiteral("We would really appreciate your feedback.")));
    Label2->setText(TranslateText(QStringLiteral("What did you like or dislike?")));
    Label3->setText(TranslateText(QStringLiteral("Include my e-mail:")));
    BitBtn1->setText(TranslateText(QStringLiteral("Send")));
    Panel4->SetCaption(TranslateText(LikeCaption));
    Panel5->SetCaption(TranslateText(DislikeCaption));
}

void TFeedbackForm::Toggle(TFeedbackPanel* Clicked, TFeedbackPanel* Other, Qt::MouseButton Button)
{
    // Only the left button toggles; any other button leaves both panels as they are.
    if (Button != Qt::LeftButton)
        return;
    // With the like panel clicked: if it is highlighted, it turns plain and the dislike panel is
    // untouched. If it is plain, it turns highlighted and a selected dislike panel turns plain. So
    // at most one panel is selected.
    if (Clicked->Color() == Highlight()) {
        Clicked->SetSelected(false);
        return;
    }
    if (Clicked->Color() == ButtonFace())
        Clicked->SetSelected(true);
    if (Other->Selected())
        Other->SetSelected(false);
}

void TFeedbackForm::Image1MouseDown(QObject*, Qt::MouseButton Button)
{
    Toggle(Panel4, Panel5, Button);
}

void TFeedbackForm::Image2MouseDown(QObject*, Qt::MouseButton Button)
{
    Toggle(Panel5, Panel4, Button);
}

void TFeedbackForm::BitBtn1Click(QObject*)
{
    // Both texts are built even for an unselected panel; ComposeFeedbackText uses only the
    // selected ones.
    const QString like = PanelText(LikeCaption, Panel4->Caption());
    const QString dislike = PanelText(DislikeCaption, Panel5->Caption());
    // The memo's line breaks travel as CR LF, as a line break of a Windows text box does.
    QString typed = Memo1->toPlainText();
    // For example, "hi\nthere\n" becomes "hi\r\nthere\r\n", and trimming then leaves
    // "hi\r\nthere".
    typed.replace('\n', QLatin1String("\r\n"));
    const QString message = rtl::TrimControls(typed);
    // A message made only of spaces and line breaks counts as empty: focus returns to the memo
    // with a beep, and nothing is sent.
    if (message.isEmpty()) {
        Memo1->setFocus();
        QApplication::beep();
        return;
    }
    const QString feedback = ComposeFeedbackText(like, Panel4->Selected(), dislike, Panel5->Selected(), message);

    const QString email = rtl::TrimControls(Edit1->text());
    // The e-mail box may stay empty, and only a non-empty address must match the pattern. Because
    // the message is checked first, an empty message is reported before a bad address.
    if (!email.isEmpty() && !IsValidEmail(email)) {
        Edit1->setFocus();
        ui::MessageBox(this, TranslateText(QStringLiteral("Invalid e-mail address!")),
            TranslateText(QStringLiteral("Failure")), QMessageBox::Critical);
        return;
    }

    bool delivered = false;
    try {
        const QStringList fields = FeedbackFields(AppTitle, AppVersion, feedback, email);
        // The busy cursor lives inside the try, so it is restored before the catch runs, whether
        // the request returns or throws.
        const TBusyCursor busy;
        delivered = SendFeedbackRequest(fields);
    } catch (const std::exception&) {
        delivered = false;
    }

    if (delivered) {
        ui::MessageBox(this,
            TranslateText(QStringLiteral("Your feedback is received.")) + "\r\r"
                + TranslateText(QStringLiteral("Thank you!")),
            TranslateText(QStringLiteral("Success")), QMessageBox::Information);
        // On success the window closes and is then freed, since it deletes on close; the return
        // keeps the failure message from showing as well.
        close();
        return;
    }
    ui::MessageBox(this,
        TranslateText(QStringLiteral("Something went wrong. Your feedback could not be delivered.")) + "\r\r"
            + TranslateText(QStringLiteral("Please try again later.")),
        TranslateText(QStringLiteral("Failure")), QMessageBox::Critical);
}

bool TFeedbackForm::eventFilter(QObject* watched, QEvent* event)
{
    // Escape in the memo, the e-mail box or the button closes the window through close(), so it is
    // freed like any other closing; returning true stops the key from going any further.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape
        && (watched == Memo1 || watched == Edit1 || watched == BitBtn1)) {
        close();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
