#include "DComponents/IHeaderControl.h"
#include "forms/qtext.h"

#include "forms/states.h"

#include <QPainter>

namespace cl {

IHeaderControl::IHeaderControl(QWidget* parent) : THeaderControl(parent) {
    OnDrawSection = [this](QPainter& c, int i, const QRect& r, bool pressed) { DDrawSection(c, i, r, pressed); };
}

void IHeaderControl::SetArrow(int section, int value) {
    if (section < 0 || section > 99) return;
    Arrows[section] = value;
    CheckOwnerDraw();
}

void IHeaderControl::SetBColor(TColor c) {
    section_colour_ = c;
    CheckOwnerDraw();
}

void IHeaderControl::CheckOwnerDraw() {
    for (int i = 0; i < static_cast<int>(Sections.size()) && i < 100; i++)
        Sections[size_t(i)].Style =
            Arrows[i] != 0 || section_colour_ != clBtnFace || BImage ? hsOwnerDraw : hsText;
    OnDrawSection = [this](QPainter& c, int i, const QRect& r, bool pressed) { DDrawSection(c, i, r, pressed); };
    update();
}

void IHeaderControl::DDrawSection(QPainter& canvas, int section, const QRect& r_in, bool pressed) {
    canvas.setBrush(QColorOf(section_colour_, this));
    if (PictureHasContent(BImage))
        TileImageForControl(BImage, canvas, 0, 0, r_in, this, Color);
    else
        canvas.fillRect(r_in, canvas.brush());
    QRect r = r_in;
    if (r.left() + r.width() > width()) r.setWidth(std::max(0, width() - r.left()));
    int room = r.width() - 12;
    const int i = section >= 0 && section < static_cast<int>(Sections.size()) ? section : -1;
    const bool arrow = i >= 0 && i < 100 && Arrows[i] != 0;
    if (arrow) room -= 9;
    const QString text =
        i >= 0 ? FitText(QFontMetrics(font()), QStr(Sections[size_t(i)].text), room) : QString();
    QRect t = r.adjusted(6, 0, 0, 0);
    if (pressed) t.translate(1, 1);
    canvas.setFont(font());
    canvas.setPen(palette().color(QPalette::ButtonText));
    canvas.drawText(t, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    if (!arrow) return;
    const int size = 8, margin = 5;
    DrawArrow(canvas, Arrows[i] == 1, r.left() + r.width() - size / 2 - margin, r.top() + (r.height()) / 2, size,
              ArrowColorA, ArrowColorB);
}

void IHeaderControl::paintEvent(QPaintEvent* e) {
    // The erase: the picture behind the whole bar, sections drawn over it.
    if (PictureHasContent(BImage)) {
        QPainter p(this);
        EraseWithPicture(this, BImage, FormAligned, p, 0, 0, Color);
    }
    THeaderControl::paintEvent(e);
}

}  // namespace cl
