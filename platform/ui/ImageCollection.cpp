/*
 * A collection keeps name and picture pairs in a vector that is searched from the front. An image
 * list keeps only names and a size, and it looks up each picture in the collection each time one
 * is asked for. A replaced collection entry therefore shows in every list that names it. The list
 * holds a raw pointer to the collection, which must outlive it.
 */
#include "platform/ui/ImageCollection.h"

namespace ui
{

void TImageCollection::Add(const QString& name, const QIcon& picture)
{
    for (auto& item : FItems) {
        // Replacing in place keeps names unique and keeps the first-added order that Names
        // reports.
        if (item.first == name) {
            item.second = picture;
            return;
        }
    }
    FItems.emplace_back(name, picture);
}

bool TImageCollection::Contains(const QString& name) const
{
    // A name added with a null icon counts as absent.
    return !Icon(name).isNull();
}

QStringList TImageCollection::Names() const
{
    QStringList names;
    for (const auto& item : FItems)
        names << item.first;
    return names;
}

QIcon TImageCollection::Icon(const QString& name) const
{
    for (const auto& item : FItems)
        if (item.first == name)
            return item.second;
    return {};
}

TVirtualImageList::TVirtualImageList(const TImageCollection* collection, QSize size, QStringList names, QObject* parent)
    : QObject(parent)
    , FCollection(collection)
    , FSize(size)
    , FNames(std::move(names))
{
}

QIcon TVirtualImageList::Icon(int index) const
{
    if (index < 0 || index >= FNames.size())
        return {};
    return FCollection->Icon(FNames.at(index));
}

QIcon TVirtualImageList::Icon(const QString& name) const
{
    // A name that is not among this list's entries gives a null icon even when the collection
    // holds it.
    return FNames.contains(name) ? FCollection->Icon(name) : QIcon();
}

QPixmap TVirtualImageList::Draw(int index, qreal pixelRatio) const
{
    const QIcon picture = Icon(index);
    if (picture.isNull())
        return {};
    // A 16x16 size with pixelRatio 2 gives a 32x32-pixel pixmap, drawn sharp for that screen.
    return picture.pixmap(FSize, pixelRatio);
}

} // namespace ui
