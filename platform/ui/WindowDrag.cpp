/*
 * DragMouseDown stores the press's screen point in the window's own fields. Each DragMouseMove
 * then moves the window by the distance from the stored point and stores the new point. No
 * function here clears Dragging; DragEventOf only sorts events into Down, Move and Up.
 */
#include "platform/ui/WindowDrag.h"

#include <QEvent>
#include <QWidget>

namespace ui
{

namespace
{

QPoint screenPoint(QObject* sender, QPoint point)
{
    // A sender that is not a widget has its point taken as a screen point already.
    const auto* control = qobject_cast<QWidget*>(sender);
    return control ? control->mapToGlobal(point) : point;
}

} // namespace

void DragMouseDown(const TDragFields& drag, QObject* sender, Qt::MouseButton button, QPoint point)
{
    if (button == Qt::RightButton)
        return;
    const QPoint p = screenPoint(sender, point);
    // The fields are references, so a const TDragFields still writes the window's members.
    drag.Dragging = true;
    drag.Dx = p.x();
    drag.Dy = p.y();
}

void DragMouseMove(const TDragFields& drag, QWidget& window, QObject* sender, QPoint point)
{
    if (!drag.Dragging)
        return;
    const QPoint p = screenPoint(sender, point);
    // For a stored point (100,100), a new point (105,98) and the window at (50,60), the window
    // moves to (55,58).
    window.move(window.x() + p.x() - drag.Dx, window.y() + p.y() - drag.Dy);
    drag.Dx = p.x();
    drag.Dy = p.y();
}

TDragEvent DragEventOf(const QEvent& event)
{
    switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        return TDragEvent::Down;
    case QEvent::MouseMove:
        return TDragEvent::Move;
    case QEvent::MouseButtonRelease:
        return TDragEvent::Up;
    default:
        return TDragEvent::None;
    }
}

} // namespace ui
