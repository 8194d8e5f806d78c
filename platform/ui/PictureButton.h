#pragma once
// A push button whose picture sits a fixed margin from its left edge, vertically
// centred, while its caption stays centred as on a button without a picture.

#include <QPushButton>

namespace ui
{

class TPictureButton : public QPushButton
{
    Q_OBJECT
public:
    explicit TPictureButton(const QString& caption = {}, QWidget* parent = nullptr);

    // Pixels between the button's left edge and its picture.
    int PictureMargin() const { return FPictureMargin; }
    void SetPictureMargin(int margin)
    {
        FPictureMargin = margin;
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int FPictureMargin = 5;
};

} // namespace ui
