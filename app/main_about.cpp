// The about box's menu item.

#include "app/main.h"

void TAppForm::About1Click(QObject*)
{
}
