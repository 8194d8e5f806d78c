#pragma once
// The language window: the languages installed next to the program, each with its flag,
// the translators of the chosen one, a link to the maker's translation page, and a
// restart in another language through the restart script. Modal; a new window is made
// for each opening and released once it has closed. User-interface thread only.

#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>

class QAction;
class QComboBox;
class QKeyEvent;
class QLabel;
class QMenu;
class QPainter;
class QPlainTextEdit;
class QPushButton;
class QRect;
class QShowEvent;

namespace ui
{
class TImageCollection;
class TVirtualImageList;
} // namespace ui

// What the window needs of the main window.
struct TTranslateFormHost {
    // Keeps the chosen language's file name for the next start; may raise.
    std::function<void(const QString& FileName)> SetLanguageFile;
    // Ends the program as any quit request does.
    std::function<void()> Terminate;
    // The program file that the restart script starts.
    QString ProgramFile;
};

class TTranslateForm : public QDialog
{
    Q_OBJECT
public:
    // Runs FormCreate. Parent: the main window.
    explicit TTranslateForm(TTranslateFormHost Host, QWidget* parent = nullptr);
    ~TTranslateForm() override;

    void FormCreate(QObject* Sender);
    void ComboBox1Change(QObject* Sender);
    // Draws item Index of the choice (-1: none) into Rect; Selected: in the highlight colours.
    void ComboBox1DrawItem(QObject* Control, int Index, const QRect& Rect, bool Selected, QPainter* Canvas);
    void Button1Click(QObject* Sender);
    void Label3Click(QObject* Sender);
    void Copy1Click(QObject* Sender);
    void SelectAll1Click(QObject* Sender);
    void Button1KeyDown(QObject* Sender, QKeyEvent* Key);
    void ComboBox1KeyDown(QObject* Sender, QKeyEvent* Key);
    void RichEdit1KeyDown(QObject* Sender, QKeyEvent* Key);

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QWidget* Panel1 = nullptr;
    QLabel* Label3 = nullptr;
    QPushButton* Button1 = nullptr;
    QWidget* Panel2 = nullptr;
    QPlainTextEdit* RichEdit1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Copy1 = nullptr;
    QAction* SelectAll1 = nullptr;
    // The window's pictures, by name and, in the list, by index (see LanguagePictures.h).
    ui::TImageCollection* ImageCollection1 = nullptr;
    ui::TVirtualImageList* VirtualImageList1 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    void CloseOnEscape(const QKeyEvent* Key);

    TTranslateFormHost FHost;
    bool FPlaced = false;
};

// The open language window, if any.
extern QPointer<TTranslateForm> TranslateForm;
// The item selected when the window was created; "OK" only closes while it is still chosen.
extern QString InitialLanguage;
