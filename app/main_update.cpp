// The update check's timer and the "Update Notifications" menu item.

#include "app/main.h"

void TAppForm::UpdateNotifications1Click(QObject*)
{
}

void TAppForm::TimerCheckerTimer(QObject*)
{
}
