/*
 * Names are read once, at construction, from the icon folder's SVG files without ".svg"; Icon
 * rebuilds the path only for a listed name, and the virtual list forwards to a collection it must
 * not outlive.
 */
#include "app/ImageCollection.h"

#include "resources/Resources.h"

#include <QDir>

TImageCollection::TImageCollection(QObject* parent)
    : QObject(parent)
{
    const QStringList files = QDir(resources::IconFolder()).entryList({ QStringLiteral("*.svg") }, QDir::Files);
    for (const QString& f : files)
        FNames << f.chopped(4);
}

QIcon TImageCollection::Icon(const QString& name) const
{
    // An unknown name gives a null icon.
    if (!Contains(name))
        return {};
    return QIcon(resources::IconFolder() + u'/' + name + QStringLiteral(".svg"));
}

TVirtualImageList::TVirtualImageList(const TImageCollection* collection, QObject* parent)
    : QObject(parent)
    , FCollection(collection)
{
}
