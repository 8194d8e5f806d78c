#pragma once
// The new-version notice: a small borderless window, always on top, near the top-right
// corner of the primary screen. It grows into view, leaves the focus with the main window,
// lights its link while the mouse is over it, can be dragged, and shrinks away by itself
// on the eleventh tick of its close timer unless the user closes it first with its button
// or by following the link. It is hidden when it closes and never shown again.

#include <QWidget>

#include <cstdint>

class QFrame;
class QLabel;
class QPushButton;
class QTimer;
class QVariantAnimation;

// Program-wide: every tick of a notice's close timer counts it down; it starts at 11 and
// is never reset.
extern int64_t NoticeCountdown;

// The address the link opens: the download link when it is an http or https address,
// else the maker's home page.
QString NoticeLinkAddress(const QString& DownloadLink);

class TNewVer : public QWidget
{
    Q_OBJECT
public:
    // MainForm owns the notice and gets the focus back once the notice is shown.
    explicit TNewVer(QWidget* MainForm);

    QFrame* Panel1 = nullptr;
    QLabel* Image1 = nullptr;
    QWidget* Panel2 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QWidget* Panel3 = nullptr;
    QPushButton* Button1 = nullptr;
    QTimer* TimerStart = nullptr;
    QTimer* TimerClose = nullptr;
    QTimer* TimerLink = nullptr;

    bool dragging = false;
    int32_t dx = 0;
    int32_t dy = 0;

    void FormCreate(QObject* Sender);
    void FormShow(QObject* Sender);
    void FormClose(QObject* Sender);
    void TimerStartTimer(QObject* Sender);
    void TimerCloseTimer(QObject* Sender);
    void TimerLinkTimer(QObject* Sender);
    void Label2Click(QObject* Sender);
    void Button1Click(QObject* Sender);
    // Point is in Sender's client coordinates.
    void FormMouseDown(QObject* Sender, Qt::MouseButton Button, QPoint Point);
    void FormMouseMove(QObject* Sender, QPoint Point);
    void FormMouseUp(QObject* Sender, Qt::MouseButton Button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildComponents();
    // Reveals (or hides) the window from its centre outward over 100 ms.
    void Animate(bool Showing);

    QWidget* FMainForm = nullptr;
    QVariantAnimation* FAnimation = nullptr;
    bool FHiding = false;
};

// The notice the update check created; null before that.
extern TNewVer* NewVer;
