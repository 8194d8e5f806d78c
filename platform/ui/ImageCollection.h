#pragma once
// Named pictures drawn at any size, and image lists that take some of them, in order, at
// one size: drawn for the window's current pixel ratio, so a picture stays sharp on every
// screen.

#include <QIcon>
#include <QObject>
#include <QPixmap>
#include <QSize>
#include <QStringList>

#include <utility>
#include <vector>

namespace ui
{

class TImageCollection : public QObject
{
public:
    explicit TImageCollection(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    // Adds or replaces the picture of that name.
    void Add(const QString& name, const QIcon& picture);
    bool Contains(const QString& name) const;
    // In the order they were first added.
    QStringList Names() const;
    // A null icon when there is none of that name.
    QIcon Icon(const QString& name) const;

private:
    std::vector<std::pair<QString, QIcon>> FItems;
};

class TVirtualImageList : public QObject
{
public:
    // size is at 96 DPI; names are the entries, in order, of the collection.
    TVirtualImageList(const TImageCollection* collection, QSize size, QStringList names, QObject* parent = nullptr);

    const TImageCollection* ImageCollection() const { return FCollection; }
    QSize Size() const { return FSize; }
    // The picture of an entry, by index or by name; a null icon when there is no such entry.
    QIcon Icon(int index) const;
    QIcon Icon(const QString& name) const;
    // Entry index at Size() for a screen of that pixel ratio; null when there is no such entry.
    QPixmap Draw(int index, qreal pixelRatio) const;

private:
    const TImageCollection* FCollection;
    QSize FSize;
    QStringList FNames;
};

} // namespace ui
