/*
 * Builds and runs the language choice window. The constructor fills the picture collection by
 * index, BuildControls lays out the controls at fixed pixel positions, and FormCreate translates
 * the captions, fills the sorted language choice and shows the chosen language's translators. One
 * drawing callback, ComboBox1DrawItem, paints both the closed choice and its open list through
 * TLanguageCombo and TLanguageItemDelegate. Key presses and the link label's clicks reach the
 * window through its event filter. OK compares the choice with InitialLanguage and, after a
 * confirmed change, stores the language file, writes the restart script, starts it and ends the
 * program.
 */
#include "language/translateform.h"

#include "platform/rtl/StrUtils.h"

#include "language/LanguagePictures.h"
#include "language/RestartScript.h"
#include "language/translation.h"
#include "maker/MakerAddress.h"
#include "platform/os/AppGlobals.h"
#include "platform/ui/ConfirmDialog.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ImageCollection.h"
#include "platform/ui/PictureButton.h"
#include "platform/ui/Placement.h"
#include "platform/ui/ProgramFont.h"
#include "platform/ui/Shell.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

QPointer<TTranslateForm> TranslateForm;
QString InitialLanguage;

namespace
{

// The window's fixed client size in pixels; the separator and bottom panel are placed from
// ClientHeight, for example the separator at 227 − 40 = 187.
constexpr int ClientWidth = 622;
constexpr int ClientHeight = 227;
// Each item's height in the open list, whatever its text.
constexpr int ItemHeight = 18;
// The picture list's width: an item's text starts after it.
constexpr int PictureSize = 16;

const QString English = QStringLiteral("English");
const QString CreditsKey = QStringLiteral("INFO:Translated By");
// Appended to a combo item's text to rebuild its file name: "German" gives "German.lang.txt".
const QString LanguageFileSuffix = QStringLiteral(".lang.txt");

using TDrawItem = std::function<void(QObject*, int, const QRect&, bool, QPainter*)>;

// The closed choice draws its frame and arrow as the style does, its item as the window does.
class TLanguageCombo : public QComboBox
{
public:
    using QComboBox::QComboBox;
    // Set by BuildControls to the window's drawing callback; while empty, only the frame and arrow
    // are painted.
    TDrawItem DrawItem;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        // Text and icon are cleared so the style paints only the frame and arrow, leaving the edit
        // field for DrawItem.
        option.currentText.clear();
        option.currentIcon = QIcon();
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        // The current index is -1 when nothing is selected; DrawItem then only fills the field.
        if (DrawItem)
            DrawItem(this, currentIndex(), field, hasFocus(), &painter);
    }
};

// The open list's items, each ItemHeight high, drawn by the window.
class TLanguageItemDelegate : public QStyledItemDelegate
{
public:
    TLanguageItemDelegate(QComboBox* combo, TDrawItem draw)
        : QStyledItemDelegate(combo)
        , FCombo(combo)
        , FDraw(std::move(draw))
    {
    }

    // Passes the row, and whether the list highlights it, to the same callback that draws the
    // closed combo.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        FDraw(FCombo, index.row(), option.rect, option.state.testFlag(QStyle::State_Selected), painter);
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        // Room for the 16-pixel picture, the text and 4 pixels more: a text 60 pixels wide gives
        // 80 × 18.
        return { PictureSize + FCombo->fontMetrics().horizontalAdvance(index.data().toString()) + 4, ItemHeight };
    }

private:
    QComboBox* FCombo;
    TDrawItem FDraw;
};

// The combo keeps its items sorted, ignoring case; an equal item goes after the others.
// Sorted once and added at once: inserting one by one takes seconds for thousands of files.
void addSorted(QComboBox* combo, const QStringList& texts)
{
    // Each item carries whether it was the current one, so the selection follows its text through
    // the sort.
    struct TItem {
        QString Text;
        bool Selected;
    };
    std::vector<TItem> items;
    items.reserve(size_t(combo->count() + texts.size()));
    for (int i = 0; i < combo->count(); ++i)
        items.push_back({ combo->itemText(i), i == combo->currentIndex() });
    for (const QString& text : texts)
        items.push_back({ text, false });
    // For example, a combo holding "English" (selected) plus the new texts "German" and "arabic"
    // sorts to "arabic", "English", "German", and index 1 is selected again.
    std::stable_sort(items.begin(), items.end(),
        [](const TItem& a, const TItem& b) { return QString::compare(a.Text, b.Text, Qt::CaseInsensitive) < 0; });
    QStringList sorted;
    sorted.reserve(qsizetype(items.size()));
    // Stays -1 when nothing was selected, so setCurrentIndex clears the selection rather than
    // picking the first item.
    int selected = -1;
    for (const TItem& item : items) {
        if (item.Selected)
            selected = int(sorted.size());
        sorted << item.Text;
    }
    // clear drops the current index, which is why it is restored from selected only after
    // addItems.
    combo->clear();
    combo->addItems(sorted);
    combo->setCurrentIndex(selected);
}

} // namespace

TTranslateForm::TTranslateForm(TTranslateFormHost Host, QWidget* parent)
    : QDialog(parent,
        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
            | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , FHost(std::move(Host))
{
    setObjectName(QStringLiteral("TranslateForm"));
    setFont(ui::ProgramFont(11, ui::Pixels));
    setFixedSize(ClientWidth, ClientHeight);
    // The collection is filled in LanguagePictureNames order, so the image list's indexes match
    // the LanguagePicture constants, such as Flag at 34 for the window icon.
    ImageCollection1 = new ui::TImageCollection(this);
    ImageCollection1->setObjectName(QStringLiteral("ImageCollection1"));
    for (int i = 0; i < LanguagePictureNames().size(); ++i)
        ImageCollection1->Add(LanguagePictureNames()[i], LanguagePictureIcon(i));
    VirtualImageList1
        = new ui::TVirtualImageList(ImageCollection1, { PictureSize, PictureSize }, LanguagePictureNames(), this);
    VirtualImageList1->setObjectName(QStringLiteral("VirtualImageList1"));
    setWindowIcon(VirtualImageList1->Icon(LanguagePicture::Flag));
    // BuildControls must run first, because FormCreate sets texts on the controls it creates and
    // fills ComboBox1.
    BuildControls();
    FormCreate(this);
}

TTranslateForm::~TTranslateForm() = default;

void TTranslateForm::BuildControls()
{
    Label1 = new QLabel(QStringLiteral("User Interface Language:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(ui::ProgramFont(16, ui::Pixels));
    Label1->move(3, 6);
    Label2 = new QLabel(QStringLiteral("Translated by:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setFont(ui::ProgramFont(16, ui::Pixels));
    Label2->move(3, 39);

    auto* combo = new TLanguageCombo(this);
    ComboBox1 = combo;
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(false);
    ComboBox1->setFont(ui::ProgramFont(13, ui::Pixels));
    ComboBox1->setGeometry(263, 4, 355, 24);
    // One callback serves both the closed field and the open list, so both show the same picture
    // and text for an item.
    const TDrawItem draw = [this](QObject* control, int index, const QRect& rect, bool selected, QPainter* canvas) {
        ComboBox1DrawItem(control, index, rect, selected, canvas);
    };
    combo->DrawItem = draw;
    ComboBox1->setItemDelegate(new TLanguageItemDelegate(ComboBox1, draw));
    // The fixed "English" entry, selected, is the only item until FormCreate adds the language
    // files around it.
    ComboBox1->addItem(English);
    ComboBox1->setCurrentIndex(0);
    // Only the user's choice raises the change handler; FormCreate runs it itself.
    connect(ComboBox1, &QComboBox::activated, this, [this] { ui::SafeCall([this] { ComboBox1Change(ComboBox1); }); });

    RichEdit1 = new QPlainTextEdit(QStringLiteral("Quelbar"), this);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setGeometry(263, 32, 355, 151);
    RichEdit1->setFont(ui::ProgramFont(16, ui::Pixels));
    RichEdit1->setReadOnly(true);
    // Read-only yet selectable, so the Copy and Select All menu entries have something to act on.
    RichEdit1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    RichEdit1->setLineWrapMode(QPlainTextEdit::NoWrap);
    RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette credits = RichEdit1->palette();
    credits.setColor(QPalette::Base, credits.color(QPalette::Button));
    RichEdit1->setPalette(credits);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Copy1 = PopupMenu1->addAction(VirtualImageList1->Icon(LanguagePicture::Copy), QStringLiteral("Copy"));
    Copy1->setObjectName(QStringLiteral("Copy1"));
    SelectAll1 = PopupMenu1->addAction(QStringLiteral("Select All"));
    SelectAll1->setObjectName(QStringLiteral("SelectAll1"));
    connect(Copy1, &QAction::triggered, this, [this] { Copy1Click(Copy1); });
    connect(SelectAll1, &QAction::triggered, this, [this] { SelectAll1Click(SelectAll1); });
    RichEdit1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(RichEdit1, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& at) { PopupMenu1->popup(RichEdit1->viewport()->mapToGlobal(at)); });

    auto* separator = new QFrame(this);
    separator->setObjectName(QStringLiteral("Panel2"));
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    separator->setGeometry(0, ClientHeight - 40, ClientWidth, 1);
    Panel2 = separator;

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, ClientHeight - 39, ClientWidth, 39);
    Label3 = new QLabel(QStringLiteral("Contribute to Translation"), Panel1);
    Label3->setObjectName(QStringLiteral("Label3"));
    QFont link = ui::ProgramFont(16, ui::Pixels);
    link.setUnderline(true);
    Label3->setFont(link);
    QPalette blue = Label3->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    Label3->setPalette(blue);
    Label3->setCursor(Qt::PointingHandCursor);
    Label3->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Label3->setGeometry(3, 3, 177, 33);
    Label3->setToolTip(TranslationPageAddress());
    auto* ok = new ui::TPictureButton(QStringLiteral("OK"), Panel1);
    ok->SetPictureMargin(5);
    Button1 = ok;
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setFont(ui::ProgramFont(16, ui::Pixels));
    Button1->setIcon(VirtualImageList1->Icon(LanguagePicture::TickButton));
    Button1->setIconSize(QSize(PictureSize, PictureSize));
    // Right-aligned with a 3-pixel margin: 622 − 3 − 172 = 447.
    Button1->setGeometry(ClientWidth - 3 - 172, 3, 172, 33);
    connect(Button1, &QPushButton::clicked, this, [this] { ui::SafeCall([this] { Button1Click(Button1); }); });

    // The filter sends key presses of these controls to their KeyDown handlers and turns a
    // left-button release on Label3 into its click.
    for (QWidget* w : { static_cast<QWidget*>(ComboBox1), static_cast<QWidget*>(RichEdit1),
             static_cast<QWidget*>(Button1), static_cast<QWidget*>(Label3) })
        w->installEventFilter(this);
}

void TTranslateForm::FormCreate(QObject*)
{
    setWindowTitle(TranslateText(QStringLiteral("Language")));
    Label1->setText(TranslateText(QStringLiteral("User Interface Language:")));
    Label2->setText(TranslateText(QStringLiteral("Translated by:")));
    Button1->setText(TranslateText(QStringLiteral("OK")));
    Label3->setText(TranslateText(QStringLiteral("Contribute to Translation")));
    // Wider than its 177 px only where this machine's font would cut the caption off.
    Label3->resize(std::max(177, Label3->sizeHint().width()), Label3->height());
    Copy1->setText(TranslateText(QStringLiteral("Copy")));
    SelectAll1->setText(TranslateText(QStringLiteral("Select All")));
    // Resized to their translated texts, which can be longer than the English captions.
    Label1->adjustSize();
    Label2->adjustSize();

    // The selected "English" stays selected while items are inserted before it.
    QStringList names;
    names.reserve(LanguageFileList.size());
    for (const QString& file : LanguageFileList)
        names << LanguageNameOfFile(file);
    addSorted(ComboBox1, names);
    if (!LanguageName.isEmpty()) {
        // Exact and case-sensitive; a loaded language without a matching item leaves "English"
        // selected.
        const int at = ComboBox1->findText(LanguageName, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (at >= 0)
            ComboBox1->setCurrentIndex(at);
    }
    // Called directly because setCurrentIndex raises no activated signal, so the credits would
    // otherwise keep their initial text.
    ComboBox1Change(ComboBox1);
    // Recorded after the loaded language is selected, so OK with an unchanged choice only closes
    // the window.
    InitialLanguage = ComboBox1->currentText();
}

void TTranslateForm::ComboBox1Change(QObject*)
{
    const QString item = ComboBox1->currentText();
    QString credits;
    // The English item has fixed credits and no file to read.
    if (item == English) {
        credits = QStringLiteral("Quelbar");
    } else {
        try {
            // The item's text is the file name without ".lang.txt": "German" reads
            // LanguagesDir/German.lang.txt and takes its "INFO:Translated By" entry.
            credits = LookupTranslation(CreditsKey, ReadLanguageFile(LanguagesDir + u'/' + item + LanguageFileSuffix));
        } catch (const std::exception&) {
            credits.clear();
        }
    }
    QStringList lines;
    // Each comma-separated piece becomes its own line after TrimControls, so "A,B" shows "A" and
    // "B" on two lines.
    if (!credits.isEmpty())
        for (const QString& piece : credits.split(u','))
            lines << rtl::TrimControls(piece);
    RichEdit1->setPlainText(lines.join(u'\n'));
}

void TTranslateForm::ComboBox1DrawItem(QObject*, int Index, const QRect& Rect, bool Selected, QPainter* Canvas)
{
    const QPalette& colours = ComboBox1->palette();
    // The background is filled before the index check, so with no selection (-1) the field is
    // still cleared.
    Canvas->fillRect(Rect, Selected ? colours.highlight() : colours.base());
    if (Index < 0 || Index >= ComboBox1->count())
        return;
    const QString text = ComboBox1->itemText(Index);
    // Names outside the flag table get picture 0; the picture fills the first 16 × 16 pixels and
    // the text starts right after it.
    VirtualImageList1->Icon(LanguagePictureIndex(text))
        .paint(Canvas, QRect(Rect.topLeft(), QSize(PictureSize, PictureSize)));
    Canvas->setFont(ComboBox1->font());
    Canvas->setPen(Selected ? colours.highlightedText().color() : colours.text().color());
    Canvas->drawText(
        Rect.adjusted(PictureSize, 0, 0, 0), static_cast<int>(Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine), text);
}

void TTranslateForm::Button1Click(QObject*)
{
    const QString chosen = ComboBox1->currentText();
    // Nothing to restart when the choice equals the language shown at creation.
    if (chosen == InitialLanguage) {
        close();
        return;
    }
    const int answer = ConfirmDialog(TranslateText(QStringLiteral("Restart Application?")), TDialogType::Confirmation,
        TDialogButton::Yes | TDialogButton::No, TranslateText(QStringLiteral("Confirmation")),
        { TranslateText(QStringLiteral("Yes")), TranslateText(QStringLiteral("No")) });
    // Any answer but Yes leaves the window open and changes nothing.
    if (answer != ModalResult::Yes)
        return;

    // Stored first so the restarted program loads the chosen file; if SetLanguageFile raises, no
    // script is written and the program keeps running.
    FHost.SetLanguageFile(chosen + LanguageFileSuffix);
    QCoreApplication::processEvents();
    // A script that cannot be written raises here: nothing is started and nothing ends.
    const QString script = WriteRestartScript(QDir(AppDataPath), FHost.ProgramFile);
    QCoreApplication::processEvents();
    // Run by the shell as a file, never as a command line; a failure still ends the program.
    ui::StartProgram(QStringLiteral("/bin/sh"), { script }, AppDataPath);
    QCoreApplication::processEvents();
    // Ends the program only after the script has been started; the script's one-second wait comes
    // before the new start.
    FHost.Terminate();
}

void TTranslateForm::Label3Click(QObject*)
{
    ui::OpenWebPage(TranslationPageAddress());
}

void TTranslateForm::Copy1Click(QObject*)
{
    RichEdit1->copy();
}

void TTranslateForm::SelectAll1Click(QObject*)
{
    RichEdit1->selectAll();
}

void TTranslateForm::CloseOnEscape(const QKeyEvent* Key)
{
    if (Key->key() == Qt::Key_Escape)
        close();
}

void TTranslateForm::Button1KeyDown(QObject*, QKeyEvent* Key)
{
    CloseOnEscape(Key);
}

void TTranslateForm::ComboBox1KeyDown(QObject*, QKeyEvent* Key)
{
    CloseOnEscape(Key);
}

void TTranslateForm::RichEdit1KeyDown(QObject*, QKeyEvent* Key)
{
    CloseOnEscape(Key);
}

bool TTranslateForm::eventFilter(QObject* watched, QEvent* event)
{
    // Key presses go to the handler of the control that received them; each of the three handlers
    // closes the window on Escape.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == ComboBox1)
            ComboBox1KeyDown(watched, key);
        else if (watched == RichEdit1)
            RichEdit1KeyDown(watched, key);
        else if (watched == Button1)
            Button1KeyDown(watched, key);
        // Escape is swallowed so the control does not also act on it; other keys pass through.
        return key->key() == Qt::Key_Escape;
    }
    // QLabel has no clicked signal, so a left-button release on Label3 serves as its click.
    if (watched == Label3 && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        Label3Click(Label3);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TTranslateForm::showEvent(QShowEvent* event)
{
    // Spontaneous show events come from the window system, for example on restore; the window is
    // centred only on the first show the program itself causes, so a window the user moved stays
    // where it is.
    if (!event->spontaneous() && !FPlaced) {
        ui::CentreOver(this, nullptr);
        FPlaced = true;
    }
    QDialog::showEvent(event);
}
