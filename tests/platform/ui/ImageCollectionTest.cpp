// Named pictures and the image lists drawn from them.

#include "platform/ui/ImageCollection.h"

#include "tests/support/QtTestEnv.h"

#include <QImage>

#include <gtest/gtest.h>

namespace
{

// A 64x64 icon of one colour, so any pixel of any scaled pixmap shows that colour.
QIcon Filled(const QColor& colour)
{
    QPixmap pixmap(64, 64);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

// The centre pixel of the icon drawn at 8x8; for a Filled icon this is the fill colour.
QRgb Colour(const QIcon& icon)
{
    return icon.pixmap(8, 8).toImage().pixel(4, 4);
}

TEST(ImageCollection, ListsTakeTheirEntriesByIndexAndNameOnly)
{
    testenv::App();
    ui::TImageCollection collection;
    collection.Add("red", Filled(Qt::red));
    collection.Add("green", Filled(Qt::green));
    // Adding a name again replaces its picture but keeps its first position, so Names stays red,
    // green.
    collection.Add("red", Filled(Qt::blue)); // replaced where it stood
    EXPECT_EQ(collection.Names(), (QStringList { "red", "green" }));
    EXPECT_EQ(Colour(collection.Icon("red")), QColor(Qt::blue).rgb());
    EXPECT_TRUE(collection.Contains("green"));
    EXPECT_FALSE(collection.Contains("Green")) << "names keep their letter case";
    EXPECT_TRUE(collection.Icon("grey").isNull());

    // "grey" is an entry the collection lacks, so index 1 resolves to a null icon.
    const ui::TVirtualImageList list(&collection, { 16, 16 }, { "green", "grey" });
    EXPECT_EQ(list.ImageCollection(), &collection);
    EXPECT_EQ(Colour(list.Icon(0)), QColor(Qt::green).rgb());
    EXPECT_EQ(Colour(list.Icon("green")), QColor(Qt::green).rgb());
    EXPECT_TRUE(list.Icon(1).isNull()) << "an entry the collection lacks";
    EXPECT_TRUE(list.Icon("red").isNull()) << "a picture of the collection that is no entry";
    // -1 and 2 lie just outside the two entries on either side; Icon and Draw give null results
    // there.
    for (int index : { -1, 2 }) {
        EXPECT_TRUE(list.Icon(index).isNull()) << index;
        EXPECT_TRUE(list.Draw(index, 1.0).isNull()) << index;
    }
    EXPECT_TRUE(list.Draw(1, 1.0).isNull());
}

} // namespace
