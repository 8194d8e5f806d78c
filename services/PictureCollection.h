#pragma once
// Named pictures drawn at any size, and lists that draw some of them at one size for the
// window's current pixel ratio, so a picture stays sharp on every screen.

#include <QIcon>
#include <QObject>
#include <QPixmap>
#include <QSize>
#include <QStringList>

#include <utility>
#include <vector>

class TPictureCollection : public QObject
{
public:
    explicit TPictureCollection(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    // Adds or replaces the picture of that name.
    void Add(const QString& name, const QIcon& picture);
    bool Contains(const QString& name) const;
    QStringList Names() const;
    // A null icon when there is none of that name.
    QIcon Picture(const QString& name) const;

private:
    std::vector<std::pair<QString, QIcon>> FItems;
};

class TPictureList : public QObject
{
public:
    // size is at 96 DPI; names are the entries, in order, of the collection.
    TPictureList(const TPictureCollection* collection, QSize size, QStringList names, QObject* parent = nullptr);

    QSize Size() const { return FSize; }
    // Entry index at Size() for a screen of that pixel ratio; null when there is no such entry.
    QPixmap Draw(int index, qreal pixelRatio) const;

private:
    const TPictureCollection* FCollection;
    QSize FSize;
    QStringList FNames;
};
