#pragma once
// The edit dialog of the camera list window: the six values of one network camera.
// Its mode, "Add" or "Edit", is its caption and stays fixed for its life.

#include <QDialog>
#include <QPersistentModelIndex>
#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;
class TFormCameraList;

enum class TCamEditMode { Add, Edit };

class TFormCamEdit : public QDialog
{
    Q_OBJECT
public:
    // List: the window whose rows the dialog changes, also its owner. Row: the edited row
    // in the mode Edit; ignored in the mode Add.
    TFormCamEdit(TFormCameraList* List, TCamEditMode Mode, const QPersistentModelIndex& Row = {});
    ~TFormCamEdit() override;

    TCamEditMode Mode() const { return FMode; }

    void FormShow(QObject* Sender);
    void Button1Click(QObject* Sender);
    void Button2Click(QObject* Sender);

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QLineEdit* Edit3 = nullptr;
    QLineEdit* Edit4 = nullptr;
    QLineEdit* Edit5 = nullptr;
    QLineEdit* Edit6 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void BuildControls();
    QStringList Values() const;

    QPointer<TFormCameraList> FList;
    const TCamEditMode FMode;
    const QPersistentModelIndex FRow;
};

// The edit dialog created last; null once it is gone.
extern QPointer<TFormCamEdit> FormCamEdit;
