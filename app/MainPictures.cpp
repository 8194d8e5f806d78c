/*
 * Adds every SVG file in the icon folder to the collection, named after its file without ".svg",
 * so "play.svg" becomes "play", in the order entryList returns.
 */
#include "app/MainPictures.h"

#include "platform/ui/ImageCollection.h"
#include "resources/Resources.h"

#include <QDir>

void AddMainPictures(ui::TImageCollection& Collection)
{
    const QString folder = resources::IconFolder();
    const QStringList files = QDir(folder).entryList({ QStringLiteral("*.svg") }, QDir::Files);
    for (const QString& f : files) {
        const QString name = f.chopped(4);
        Collection.Add(name, QIcon(folder + u'/' + name + QStringLiteral(".svg")));
    }
}
