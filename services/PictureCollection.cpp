/*
 * Keeps named icons in insertion order, and lets a list draw some of them, by position, as pixmaps
 * at one size for a given pixel ratio.
 */
#include "services/PictureCollection.h"

void TPictureCollection::Add(const QString& name, const QIcon& picture)
{
    // A linear search by name, so a repeated name replaces the icon in place; names stay unique
    // and keep their first position.
    for (auto& item : FItems) {
        if (item.first == name) {
            item.second = picture;
            return;
        }
    }
    FItems.emplace_back(name, picture);
}

bool TPictureCollection::Contains(const QString& name) const
{
    return !Picture(name).isNull();
}

QStringList TPictureCollection::Names() const
{
    QStringList names;
    for (const auto& item : FItems)
        names << item.first;
    return names;
}

QIcon TPictureCollection::Picture(const QString& name) const
{
    for (const auto& item : FItems)
        if (item.first == name)
            return item.second;
    return {};
}

TPictureList::TPictureList(const TPictureCollection* collection, QSize size, QStringList names, QObject* parent)
    : QObject(parent)
    , FCollection(collection)
    , FSize(size)
    , FNames(std::move(names))
{
}

QPixmap TPictureList::Draw(int index, qreal pixelRatio) const
{
    // An index outside the names, or a name the collection no longer holds, gives a null pixmap.
    if (index < 0 || index >= FNames.size())
        return {};
    const QIcon picture = FCollection->Picture(FNames.at(index));
    if (picture.isNull())
        return {};
    return picture.pixmap(FSize, pixelRatio);
}
