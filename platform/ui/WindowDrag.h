#pragma once
// Dragging a window by its body with the mouse, for windows without a title bar to hold.
// The window keeps the drag in fields of its own; its mouse handlers call these.

#include <QPoint>
#include <Qt>

#include <cstdint>

class QEvent;
class QObject;
class QWidget;

namespace ui
{

// The window's fields the drag runs on: whether it runs, and the mouse's screen point at
// its latest event.
struct TDragFields {
    bool& Dragging;
    int32_t& Dx;
    int32_t& Dy;
};

// A press of any button but the right one at point, in sender's client coordinates,
// starts a drag there.
void DragMouseDown(const TDragFields& drag, QObject* sender, Qt::MouseButton button, QPoint point);
// While the drag runs, window moves by the mouse's movement since its latest event, its
// size unchanged.
void DragMouseMove(const TDragFields& drag, QWidget& window, QObject* sender, QPoint point);

// The drag handler a mouse event on a drag source goes to: a press (the second press of
// a double-click comes as a double-click alone), a move or a release; None for any other.
enum class TDragEvent { None, Down, Move, Up };
TDragEvent DragEventOf(const QEvent& event);

} // namespace ui
