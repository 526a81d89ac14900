// Column headers that draw a section themselves when it has a sort arrow, a
// colour other than the button face, or the colour scheme's picture.
#pragma once

#include "DComponents/drawing.h"
#include "forms/headercontrol.h"

namespace cl {

class IHeaderControl : public THeaderControl {
    Q_OBJECT
public:
    explicit IHeaderControl(QWidget* parent = nullptr);
    TColor ArrowColorA = clWhite, ArrowColorB = clGray;
    DPicture* BImage = nullptr;  // borrowed from the colour scheme
    bool FormAligned = true;
    TColor Color = clBtnFace;  // the fill around a centred picture
    // Sections 0 to 99: 0 no arrow, 1 one way, any other value the other way.
    int Arrows[100] = {};
    // Indexes outside 0 to 99 change nothing.
    void SetArrow(int section, int value);
    TColor GetBColor() const { return section_colour_; }
    void SetBColor(TColor c);
    // Sections below 100 draw themselves while an arrow, colour or picture wants it.
    void CheckOwnerDraw();
    void DDrawSection(QPainter& canvas, int section, const QRect& r, bool pressed);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    TColor section_colour_ = clBtnFace;
};

}  // namespace cl
