// The about box's menu item.

#include "about/about.h"
#include "app/main.h"

void TAppForm::About1Click(QObject*)
{
    // A new box each time; it frees itself when it closes, and its answer is not used.
    auto* box = new TAboutBox();
    AboutBox = box;
    box->exec();
}
