#pragma once
// The confirmation dialog whose buttons take the captions given (translated texts).

#include <QFlags>
#include <QString>
#include <QStringList>

enum class TDialogType { Warning, Error, Information, Confirmation, Custom };

enum class TDialogButton : unsigned {
    Yes = 1u << 0,
    No = 1u << 1,
    OK = 1u << 2,
    Cancel = 1u << 3,
    Abort = 1u << 4,
    Retry = 1u << 5,
    Ignore = 1u << 6,
    All = 1u << 7,
    NoToAll = 1u << 8,
    YesToAll = 1u << 9,
    Help = 1u << 10,
    Close = 1u << 11,
};
Q_DECLARE_FLAGS(TDialogButtons, TDialogButton)
Q_DECLARE_OPERATORS_FOR_FLAGS(TDialogButtons)

// What ConfirmDialog returns for the button pressed.
namespace ModalResult
{
constexpr int None = 0;
constexpr int Ok = 1;
constexpr int Cancel = 2;
constexpr int Abort = 3;
constexpr int Retry = 4;
constexpr int Ignore = 5;
constexpr int Yes = 6;
constexpr int No = 7;
constexpr int Close = 8;
constexpr int Help = 9;
constexpr int All = 12;
constexpr int NoToAll = 13;
constexpr int YesToAll = 14;
} // namespace ModalResult

// A modal message dialog with the given caption. Its buttons are created in the fixed
// order Yes, No, OK, Cancel, Abort, Retry, Ignore, All, No to All, Yes to All, Help,
// Close; the n-th takes the n-th of ButtonCaptions while there is one. Returns the
// result of the button pressed (ModalResult::Yes, 6, for Yes); closing it in any other
// way never gives 6.
int ConfirmDialog(const QString& Msg, TDialogType DlgType, TDialogButtons Buttons, const QString& Caption,
    const QStringList& ButtonCaptions);
