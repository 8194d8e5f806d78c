#pragma once
// The program's face, Tahoma, in which its own windows write.

#include <QFont>

namespace ui
{

enum TFontUnit { Points, Pixels };

// Tahoma at size points or pixels; what it leaves unset (weight, style, underlining)
// follows the widget's parent.
QFont ProgramFont(int size, TFontUnit unit);
// The same with its weight set, bold or normal, so that it no longer follows the parent.
QFont ProgramFont(int size, TFontUnit unit, bool bold);

} // namespace ui
