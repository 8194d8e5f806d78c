#include "platform/ui/OpenDialog.h"

#include "platform/ui/Dialogs.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

namespace ui
{

QString QtFilterOf(const QString& filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        const QString patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts).join(u' ');
        // Qt takes the patterns from the last parentheses of an entry.
        static const QRegularExpression trailing(QStringLiteral(R"(\s*\([^()]*\)$)"));
        description.remove(trailing);
        entries << description + " (" + patterns + ")";
    }
    return entries.join(QStringLiteral(";;"));
}

bool TOpenDialog::Execute(QWidget* parent)
{
    QString chosen = GetOpenFileName(parent, QString(), QString(), QtFilterOf(Filter));
    if (chosen.isEmpty())
        return false;
    // Only a typed name gets the default extension: a file that exists stays as picked.
    if (!DefaultExt.isEmpty() && QFileInfo(chosen).suffix().isEmpty() && !QFileInfo(chosen).isFile())
        chosen += u'.' + DefaultExt;
    FileName = chosen;
    return true;
}

} // namespace ui
