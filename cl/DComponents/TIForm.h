// The base form of every client window: the seam's form with an optional
// background picture, tiled from the window's outer corner so that the
// package's controls continue its pattern.
#pragma once

#include "DComponents/drawing.h"
#include "forms/form.h"

namespace cl {

class TIForm : public TForm {
    Q_OBJECT
public:
    explicit TIForm(QWidget* parent = nullptr);
    DPicture* BackgroundPicture = nullptr;  // borrowed from the colour scheme

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
};

// Repaints the visible controls of the tree at once, rich-text views with
// their updates switched off and on first.
void RepaintControlTree(QWidget* control);

}  // namespace cl
