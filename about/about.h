#pragma once
// The about box: a small black tool window with the maker's logo, the application icon,
// the product and its version, "OK", "Info" with its menu and the link to the maker's
// home page, over falling characters. A double-click on the icon slides the panel out
// to uncover a hidden picture. Made anew for each opening and freed when it closes.

#include "about/MatrixRain.h"

#include <QDialog>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QScreen;
class QTimer;

namespace ui
{
class TImageCollection;
class TVirtualImageList;
} // namespace ui

class TAboutBox : public QDialog
{
    Q_OBJECT
public:
    // Builds the components and runs FormCreate; a failure there goes to the error box
    // and leaves the window as far as it was built.
    explicit TAboutBox(QWidget* parent = nullptr);
    ~TAboutBox() override;

    // Components.
    QWidget* PanelEgg = nullptr;
    QLabel* ImageEgg = nullptr;
    QFrame* Panel1 = nullptr;
    QLabel* Image2 = nullptr;
    QFrame* Bevel1 = nullptr;
    QLabel* VirtualImage1 = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QLabel* Label5 = nullptr;
    QTimer* tmTimer = nullptr;
    QTimer* TimerEgg = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Credits1 = nullptr;
    QAction* Howtouninstall1 = nullptr;
    QAction* LicensePrivacyPolicy1 = nullptr;
    ui::TImageCollection* ImageCollection1 = nullptr;
    ui::TVirtualImageList* VirtualImageList1 = nullptr; // "arrow", 16 x 16
    ui::TVirtualImageList* VirtualImageList2 = nullptr; // the logo, 344 x 105
    ui::TVirtualImageList* VirtualImageList3 = nullptr; // "cat", 320 x 214
    ui::TImageCollection* ImageCollectionIcon = nullptr; // "AppIcon", added at creation

    // The drag: whether it runs, and the screen point of its latest event.
    bool dragging = false;
    int32_t dx = 0;
    int32_t dy = 0;

    // Draws the logo and the hidden picture for the current pixel ratio.
    void HighDPIImageYukle();

    void FormCreate(QObject* Sender);
    void FormClose(QObject* Sender);
    void FormResize(QObject* Sender);
    void FormAfterMonitorDpiChanged(QObject* Sender);
    // The window reached a screen of another DPI: pictures drawn anew, animation restarted.
    void WMDpiChanged();
    void tmTimerTimer(QObject* Sender);
    void BitBtn1Click(QObject* Sender);
    void BitBtn2Click(QObject* Sender);
    void Label5Click(QObject* Sender);
    void Credits1Click(QObject* Sender);
    void Howtouninstall1Click(QObject* Sender);
    void LicensePrivacyPolicy1Click(QObject* Sender);
    void Image1DblClick(QObject* Sender);
    void ImageEggDblClick(QObject* Sender);
    void TimerEggTimer(QObject* Sender);
    // Sender is the control that got the event; pos is in its coordinates.
    void FormMouseDown(QObject* Sender, Qt::MouseButton Button, QPoint pos);
    void FormMouseMove(QObject* Sender, QPoint pos);
    void FormMouseUp(QObject* Sender, Qt::MouseButton Button, QPoint pos);

    // The animation as the window keeps it, for tests.
    const TMatrixGrid& Grid() const { return FGrid; }
    // The window's surface the characters are drawn on, in device pixels.
    const QImage& Surface() const { return outCanvas; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void BuildComponents();
    void BuildPanel();
    void BindHandlers();
    void ShowAppIcon();
    void ScreenChanged(QScreen* screen);

    void InitMatrix();
    void SetupMatrix();
    void MatrixTick();
    void ForgetCovered();

    QImage outCanvas;
    QFont FMatrixFont;
    TMatrixGrid FGrid;
    // The size the grid is counted on: the surface's, in device pixels.
    int32_t bitmapWidth = 0;
    int32_t bitmapHeight = 0;
    qreal FPixelRatio = 1.0; // the pixel ratio the latest InitMatrix saw
    bool FScreenWatched = false;
};

// The latest about box; null once it has been freed.
extern QPointer<TAboutBox> AboutBox;

// Shows the menu with its top left at the button's bottom left and returns when it has
// closed; a click on the button that closed the menu (within 100 ms) shows nothing.
void PopupMenuBelow(QWidget* Button, QMenu* Menu);

// Adds the application's icon to the collection under that name.
void AddAppIconToCollection(ui::TImageCollection* Collection, const QString& Name);

// The hidden picture's slide timer: 5 ms x the system DPI / the window's DPI, halves to
// even, at least 1 ms.
int EggTimerInterval(int SystemDpi, int WindowDpi);

// Milliseconds since an arbitrary start, wrapping at 2^32, as the menu rule counts them.
using TTickSource = std::function<uint32_t()>;
// Replaces the clock of the menu rule (nullptr restores the system's). UI thread only.
void SetAboutTickSource(TTickSource source);
