/*
 * The button is painted in two passes. First the style draws the frame and the caption with the
 * icon taken out, so the caption is centred alone. Then the picture is painted by hand at
 * FPictureMargin from the left edge, centred vertically.
 */
#include "platform/ui/PictureButton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace ui
{

TPictureButton::TPictureButton(const QString& caption, QWidget* parent)
    : QPushButton(caption, parent)
{
}

void TPictureButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QIcon picture = option.icon;
    // The style would centre the picture together with the caption.
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButton, option);
    if (picture.isNull())
        return;

    const QSize size = iconSize();
    // With height 30 and a 16x16 icon, the top is (30-16)/2 = 7, so the rect is (5, 7, 16, 16) at
    // the default margin.
    QRect place(FPictureMargin, (height() - size.height()) / 2, size.width(), size.height());
    // When pressed or checked, the picture shifts by the style's offsets, the same as the caption.
    if (option.state & (QStyle::State_Sunken | QStyle::State_On))
        place.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
            style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
    QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    // Disabled wins over focus; a focused enabled button draws the Active mode.
    if (mode == QIcon::Normal && hasFocus())
        mode = QIcon::Active;
    picture.paint(&painter, place, Qt::AlignCenter, mode, isChecked() ? QIcon::On : QIcon::Off);
}

} // namespace ui
