/*
 * Works out a window's first position, with placed recording that it was done so that later shows
 * keep the user's position.
 */
#include "platform/ui/Placement.h"

#include <QRect>
#include <QScreen>
#include <QWidget>

namespace ui
{

void CentreOver(QWidget* window, const QWidget* owner)
{
    QRect area;
    if (owner && owner->isVisible())
        area = owner->frameGeometry();
    else if (const QScreen* s = window->screen())
        area = s->availableGeometry();
    else
        area = QRect(0, 0, 800, 600);
    // For an area centred at (400,300), a 200x100 window moves to (300,250).
    window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
}

void ShowModeless(QWidget* window, bool& placed)
{
    if (!placed) {
        // The owner is the parent's top-level window; a window without a parent is centred on its
        // screen.
        CentreOver(window, window->parentWidget() ? window->parentWidget()->window() : nullptr);
        placed = true;
    }
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace ui
