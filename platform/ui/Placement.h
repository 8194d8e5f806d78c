#pragma once
// Where a window opens.

class QWidget;

namespace ui
{

// Moves window so that it is centred over owner's frame; over the screen's free area
// when there is no owner or it is not shown.
void CentreOver(QWidget* window, const QWidget* owner);

// Shows a window without blocking, centred over its owner the first time (placed
// records that) and where the user left it after that; brings it forward when shown.
void ShowModeless(QWidget* window, bool& placed);

} // namespace ui
