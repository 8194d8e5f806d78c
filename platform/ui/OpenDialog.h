#pragma once
// A file-open dialog component: its filter in the "description|patterns|..." form the
// program's forms are written with, a default extension and the chosen file name.

#include <QString>

class QWidget;

namespace ui
{

class TOpenDialog
{
public:
    QString Filter;
    QString DefaultExt;
    QString FileName;

    // Shows the dialog (or asks the dialog hook); True when the user chose a file,
    // which is then in FileName. A name without extension that names no existing file
    // gets DefaultExt.
    bool Execute(QWidget* parent);
};

// The filter in Qt's form: "Description (*.a *.b);;...", patterns separated by blanks.
QString QtFilterOf(const QString& filter);

} // namespace ui
