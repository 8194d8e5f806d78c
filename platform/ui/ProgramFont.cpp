/*
 * The bold overload builds on the plain one and only adds the weight.
 */
#include "platform/ui/ProgramFont.h"

namespace ui
{

QFont ProgramFont(int size, TFontUnit unit)
{
    QFont font(QStringLiteral("Tahoma"));
    if (unit == Pixels)
        font.setPixelSize(size);
    else
        font.setPointSize(size);
    return font;
}

QFont ProgramFont(int size, TFontUnit unit, bool bold)
{
    QFont font = ProgramFont(size, unit);
    font.setBold(bold);
    return font;
}

} // namespace ui
