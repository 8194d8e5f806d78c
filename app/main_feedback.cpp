// The feedback window's menu item.

#include "app/main.h"

void TAppForm::SendFeedback1Click(QObject*)
{
}
