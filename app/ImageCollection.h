#pragma once
// The main window's named pictures (drawn for this program, under ":/icons") and the
// image list the menus and buttons take them from by name.

#include <QIcon>
#include <QObject>
#include <QStringList>

class TImageCollection : public QObject
{
public:
    explicit TImageCollection(QObject* parent = nullptr);

    QStringList Names() const { return FNames; }
    bool Contains(const QString& name) const { return FNames.contains(name); }
    // The picture of that name; a null icon when there is none.
    QIcon Icon(const QString& name) const;

private:
    QStringList FNames;
};

// Every picture of a collection, by name.
class TVirtualImageList : public QObject
{
public:
    TVirtualImageList(const TImageCollection* collection, QObject* parent = nullptr);

    QIcon Icon(const QString& name) const { return FCollection->Icon(name); }
    const TImageCollection* ImageCollection() const { return FCollection; }

private:
    const TImageCollection* FCollection;
};
