#pragma once
// The main window's pictures: every picture drawn for this program under ":/icons", by
// the name of its file without ".svg".

namespace ui
{
class TImageCollection;
}

// Adds each of them to the collection, in the order of their names.
void AddMainPictures(ui::TImageCollection& Collection);
