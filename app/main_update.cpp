// The update check's timer and the "Update Notifications" menu item.

#include "app/main.h"
#include "update/CheckSettings.h"
#include "update/check.h"
#include "update/newversion.h"

#include <QAction>
#include <QTimer>

void TAppForm::UpdateNotifications1Click(QObject*)
{
    // Governs the next start: the running check has already read the switch.
    if (UpdateNotifications1->isChecked()) {
        UpdateNotifications1->setChecked(false);
        DisableUpdateNotifications();
    } else {
        UpdateNotifications1->setChecked(true);
        EnableUpdateNotifications();
    }
}

void TAppForm::TimerCheckerTimer(QObject*)
{
    if (CheckStarted == 0) {
        CheckStarted = 1;
        StartUpdateCheck();
        return;
    }
    // The check's other results are read only once it is seen finished.
    if (!CheckFinished.load(std::memory_order_acquire))
        return;
    TimerChecker->stop();
    if (UpdateMenuEnabled) {
        UpdateNotifications1->setEnabled(true);
        if (ShowUpdateValue == 0)
            UpdateNotifications1->setChecked(false);
    }
    // Its own window, owned by this one; it never becomes the main window.
    if (UpdateAvailable)
        NewVer = new TNewVer(this);
}
