#pragma once
// The feedback window: a message to the maker, an optional like or dislike, an optional
// e-mail address, and "Send". Made anew for each opening, modal, freed when it closes.

#include <QColor>
#include <QDialog>
#include <QFrame>
#include <QPointer>

#include "platform/ui/Memo.h"

class QLabel;
class QLineEdit;
class QPushButton;

// A panel that toggles: selected whenever its background is not the button face.
class TFeedbackPanel : public QFrame
{
    Q_OBJECT
public:
    explicit TFeedbackPanel(QWidget* parent = nullptr);

    QColor Color() const { return FColor; }
    bool Selected() const;
    // The selected or the plain look: background, font colour and outer bevel together.
    void SetSelected(bool selected);
    void SetCaption(const QString& caption);
    QString Caption() const;

    QLabel* Image = nullptr;

signals:
    void MouseDown(Qt::MouseButton button);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QColor FColor;
    QLabel* FText = nullptr;
};

class TFeedbackForm : public QDialog
{
    Q_OBJECT
public:
    explicit TFeedbackForm(QWidget* parent = nullptr);

    QWidget* Panel3 = nullptr;
    TFeedbackPanel* Panel4 = nullptr;
    QLabel* Image1 = nullptr;
    TFeedbackPanel* Panel5 = nullptr;
    QLabel* Image2 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    ui::TMemo* Memo1 = nullptr;
    QWidget* Panel1 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QWidget* Panel2 = nullptr;
    QPushButton* BitBtn1 = nullptr;

    void FormCreate(QObject* Sender);
    void Image1MouseDown(QObject* Sender, Qt::MouseButton Button);
    void Image2MouseDown(QObject* Sender, Qt::MouseButton Button);
    void BitBtn1Click(QObject* Sender);

    // The most characters the memo and the e-mail box take.
    static constexpr int MemoMaxLength = 10000;
    static constexpr int EditMaxLength = 100;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Toggle(TFeedbackPanel* Clicked, TFeedbackPanel* Other, Qt::MouseButton Button);
};

// The latest window made by the menu item; null once it has been freed.
extern QPointer<TFeedbackForm> FeedbackForm;
