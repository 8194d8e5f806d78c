// The language window's menu item.

#include "app/main.h"

void TAppForm::Language1Click(QObject*)
{
}
