/*
 * Draws picture backgrounds, 3-D edges, captions and owner-drawn tabs with the palette's colours.
 * The tiling functions share one scheme: they find the owning form, turn its outer corner into the
 * control's coordinates, correct for scrolling, then step a grid of picture-sized cells from
 * there, so neighbouring controls show one continuous pattern. A picture that is not tiled uses
 * the same grid, with one cell holding the image and the others filled with a plain colour. The
 * painting functions check for content before they touch the grid, because a zero step would never
 * end.
 */
#include "DComponents/drawing.h"

#include "core/trace.h"
#include "forms/form.h"

#include <QApplication>
#include <QPainterPath>
#include <QPalette>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

namespace cl {

namespace {

struct Role {
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

// The palette role standing for system colour n.
Role SystemRole(unsigned n) {
    switch (n) {
    case 2: case 13: return {QPalette::Active, QPalette::Highlight};
    case 5: return {QPalette::Active, QPalette::Base};
    case 6: case 21: return {QPalette::Active, QPalette::Shadow};
    case 7: return {QPalette::Active, QPalette::WindowText};
    case 8: return {QPalette::Active, QPalette::Text};
    case 9: case 14: return {QPalette::Active, QPalette::HighlightedText};
    case 0: case 15: return {QPalette::Active, QPalette::Button};
    case 16: return {QPalette::Active, QPalette::Dark};
    case 17: return {QPalette::Disabled, QPalette::Text};
    case 18: return {QPalette::Active, QPalette::ButtonText};
    case 20: return {QPalette::Active, QPalette::Light};
    case 22: return {QPalette::Active, QPalette::Midlight};
    case 23: return {QPalette::Active, QPalette::ToolTipText};
    case 24: return {QPalette::Active, QPalette::ToolTipBase};
    case 26: return {QPalette::Active, QPalette::Link};
    // An index without a case of its own gets the window background role.
    default: return {QPalette::Active, QPalette::Window};
    }
}

// The form's outer window corner on the screen and its window size.
QPoint FormCorner(const TForm* form) {
    return form->isWindow() ? form->frameGeometry().topLeft() : form->mapToGlobal(QPoint(0, 0));
}
QSize FormWindowSize(const TForm* form) { return form->isWindow() ? form->frameGeometry().size() : form->size(); }

// The single copy's cell of a picture that is not tiled: centred on the
// form's window, in the control's coordinates; the start moves by the
// centring offset.
void CentreCell(const TForm* form, const QWidget* control, int w, int h, int& x, int& y, int& cell_x, int& cell_y);

}  // namespace

// A plain colour keeps red in the low byte and blue in the third: 0xFF0000 gives red 0, green 0,
// blue 255. A system colour carries its index in the low byte, so the palette is read at each call
// and a palette change shows at the next paint.
QColor QColorOf(TColor colour, const QWidget* widget) {
    if (IsSysColor(colour)) {
        Role r = SystemRole(colour & 0xFF);
        return (widget ? widget->palette() : QApplication::palette()).color(r.group, r.role);
    }
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

// The inverse for plain colours. Alpha is dropped, and a palette colour becomes a fixed value that
// no longer follows the palette.
TColor TColorOf(const QColor& colour) {
    return TColor(colour.red() | colour.green() << 8 | colour.blue() << 16);
}

// Both sides count: a picture of no width or no height would never step the grid.
bool PictureHasContent(const DPicture* picture) {
    return picture && picture->Width() > 0 && picture->Height() > 0;
}

void EnsureBitmap(DPicture*) {}

// The search starts at the parent, so a form passed in is not its own owner, and it climbs to the
// topmost parent without stopping at windows on the way. The result is null when there is no
// parent or the topmost one is not a TForm.
TForm* OwningForm(const QWidget* control) {
    if (!control) return nullptr;
    const QWidget* top = control->parentWidget();
    if (!top) return nullptr;
    while (top->parentWidget()) top = top->parentWidget();
    return qobject_cast<TForm*>(const_cast<QWidget*>(top));
}

// Both offsets are zeroed first, so they are defined even without an owning form. A form corner at
// (100, 100) and a control at (150, 180) give (-50, -80).
void FormTileOffset(const QWidget* control, int& dx, int& dy) {
    dx = dy = 0;
    const TForm* form = OwningForm(control);
    if (!form) return;
    QPoint corner = FormCorner(form), origin = control->mapToGlobal(QPoint(0, 0));
    dx = corner.x() - origin.x();
    dy = corner.y() - origin.y();
}

// Scrolling down by 50 moves the content up by 50, so form corner minus control origin grows by
// 50. Subtracting the bar's value cancels that, and the pattern scrolls along with the content.
// Nested scroll areas add up. The control must not be null.
void SubtractScrollOffsets(const QWidget* control, int& x, int& y) {
    for (const QWidget* p = control->parentWidget(); p; p = p->parentWidget())
        if (auto* box = qobject_cast<const QScrollArea*>(p)) {
            y -= box->verticalScrollBar()->value();
            x -= box->horizontalScrollBar()->value();
        }
}

void ExcludeTransparentRichEdits(QWidget*, QPainter&) {}

namespace {
// In a window 800 wide a picture 200 wide starts at 300. With the form's corner 50 left of the
// control, cell_x becomes 250. The caller still has to add the corner and scroll offsets to x and
// y, which then land on the same cell.
void CentreCell(const TForm* form, const QWidget* control, int w, int h, int& x, int& y, int& cell_x, int& cell_y) {
    QSize ws = FormWindowSize(form);
    QPoint c = FormCorner(form), origin = control->mapToGlobal(QPoint(0, 0));
    int cx = ws.width() / 2 - w / 2, cy = ws.height() / 2 - h / 2;
    cell_x = x + cx + c.x() - origin.x();
    cell_y = y + cy + c.y() - origin.y();
    SubtractScrollOffsets(control, cell_x, cell_y);
    x += cx;
    y += cy;
}
}  // namespace

// The form may be null, and so may the control. Alignment with the form needs both of them and the
// align flag; otherwise the grid starts at x and y as given.
void TileBackground(const TForm* form, DPicture* picture, QPainter& dc, const QWidget* control, bool align, int x,
                    int y, TColor colour, int corner, DPicture* under) {
    CL_FN_HERE();
    if (!PictureHasContent(picture)) return;
    dc.save();
    if (corner > 0) {
        // The under picture goes down before the clip is set, so it stays visible outside the
        // rounded corners. Passing corner 0 and no further picture ends the recursion after one
        // level.
        if (under) TileBackground(form, under, dc, control, align, x, y, colour, 0, nullptr);
        QPainterPath rounded;
        QSize size = control ? control->size() : FormWindowSize(form);
        // The corner value is a diameter, so 20 gives a radius of 10.
        rounded.addRoundedRect(QRectF(0, 0, size.width(), size.height()), corner / 2.0, corner / 2.0);
        dc.setClipPath(rounded, Qt::IntersectClip);
    }
    ExcludeTransparentRichEdits(const_cast<QWidget*>(control), dc);
    EnsureBitmap(picture);
    const int w = picture->Width(), h = picture->Height();
    QSize area = form ? FormWindowSize(form) : control ? control->size() : QSize();
    int area_w = area.width(), area_h = area.height();
    const bool centre = !picture->Tile;
    int cell_x = 0, cell_y = 0;
    if (control && align && form) {
        QPoint c = FormCorner(form), origin = control->mapToGlobal(QPoint(0, 0));
        // This must run before x and y take the corner offset, because it adds that offset to the
        // cell itself.
        if (centre) CentreCell(form, control, w, h, x, y, cell_x, cell_y);
        x += c.x() - origin.x();
        y += c.y() - origin.y();
        SubtractScrollOffsets(control, x, y);
    }
    // The start then moves back by whole pictures until it is not above 0, which keeps the grid's
    // phase: 250 with a width of 100 goes to -50.
    const QColor fill = QColorOf(colour);
    while (x > 0) x -= w;
    while (y > 0) y -= h;
    // A control can be larger than its form, for instance inside a scroll area, so the grid has to
    // reach the larger of the two sizes.
    if (control) {
        area_w = std::max(area_w, control->width());
        area_h = std::max(area_h, control->height());
    }
    for (int X = x; X < area_w; X += w) {
        // Cells far outside the control are skipped; the limits leave about one cell of slack on
        // either side.
        if (control && (X < -w || X > control->width() + w)) continue;
        for (int Y = y; Y < area_h; Y += h) {
            if (control && (Y < -h || Y > control->height() + h)) continue;
            // The cell's range is half open and as wide as one grid step, so no two columns or
            // rows can match it and the image appears at most once.
            if (!centre || (cell_x <= X && X < cell_x + w && cell_y <= Y && Y < cell_y + h))
                dc.drawImage(X, Y, picture->image);
            else
                dc.fillRect(X, Y, w, h, fill);
        }
    }
    // Takes away the rounded clip, which would otherwise cut off what the caller paints next.
    dc.restore();
}

void TileFormBackground(const TForm* form, DPicture* picture, QPainter& dc, const QWidget* control, bool align,
                        int x, int y, TColor colour) {
    TileBackground(form, picture, dc, control, align, x, y, colour, 0, nullptr);
}

// On false nothing has been painted, and the background is left to the caller.
bool PaintControlBackground(const QWidget* control, DPicture* picture, bool align, QPainter& dc, int x, int y,
                            TColor colour, int corner, DPicture* under) {
    if (!PictureHasContent(picture)) return false;
    TileBackground(OwningForm(control), picture, dc, control, align, x, y, colour, corner, under);
    return true;
}

bool EraseWithPicture(const QWidget* control, DPicture* picture, bool align, QPainter& dc, int x, int y,
                      TColor colour) {
    return PaintControlBackground(control, picture, align, dc, x, y, colour, 0, nullptr);
}

// Covers only r, which is in the control's coordinates when there is one. Unlike TileBackground it
// has no align flag: a control with an owning form is always lined up with it.
void TileImageForControl(DPicture* picture, QPainter& canvas, int x, int y, const QRect& r, const QWidget* control,
                         TColor colour) {
    CL_FN_HERE();
    if (!PictureHasContent(picture)) return;
    EnsureBitmap(picture);
    const int w = picture->Width(), h = picture->Height();
    const TForm* form = OwningForm(control);
    bool centre = false;
    int cell_x = 0, cell_y = 0;
    if (form && !picture->Tile) {
        centre = true;
        CentreCell(form, control, w, h, x, y, cell_x, cell_y);
    }
    if (control) {
        int dx, dy;
        FormTileOffset(control, dx, dy);
        x += dx;
        y += dy;
        SubtractScrollOffsets(control, x, y);
    }
    const QColor fill = QColorOf(colour);
    while (r.left() < x) x -= w;
    while (r.top() < y) y -= h;
    canvas.save();
    canvas.setClipRect(r, Qt::IntersectClip);
    // QRect::right() is the last pixel inside, so the exclusive edges are computed from the width
    // and height.
    const int right = r.left() + r.width(), bottom = r.top() + r.height();
    for (int X = x; X < right; X += w)
        for (int Y = y; Y < bottom; Y += h) {
            // The start may lie far left of r. With x at -300, a width of 100 and r starting at
            // 50, the columns from -300 to -100 are passed over and the one at 0 is the first
            // drawn.
            if (X + w <= r.left() || Y + h <= r.top()) continue;
            if (!centre || (cell_x <= X && X < cell_x + w && cell_y <= Y && Y < cell_y + h))
                canvas.drawImage(X, Y, picture->image);
            else
                canvas.fillRect(QRect(X, Y, w, h) & r, fill);
        }
    canvas.restore();
}

// Without a control there is no form and no centring, so the picture repeats whatever its Tile
// flag says and the colour passed here is never used.
void TileImage(DPicture* picture, QPainter& canvas, int x, int y, const QRect& r) {
    TileImageForControl(picture, canvas, x, y, r, nullptr, clBtnFace);
}

void DrawEdge(QPainter& p, const QRect& r, EdgeKind kind, int sides) {
    // Light and dark halves of each edge, top-left first.
    TColor tl, br;
    switch (kind) {
    case RaisedOuter: tl = cl3DLight; br = cl3DDkShadow; break;  // 3-D light, dark shadow
    case RaisedInner: tl = clBtnHighlight; br = clBtnShadow; break;
    case SunkenOuter: tl = clBtnShadow; br = clBtnHighlight; break;
    default: tl = cl3DDkShadow; br = cl3DLight; break;
    }
    // R and B are the last pixels inside the rectangle. Right and bottom are drawn after left and
    // top, so the bottom-right colour takes the two corners they share.
    const int L = r.left(), T = r.top(), R = r.left() + r.width() - 1, B = r.top() + r.height() - 1;
    if (R < L || B < T) return;
    p.setPen(QColorOf(tl));
    if (sides & SideLeft) p.drawLine(L, T, L, B);
    if (sides & SideTop) p.drawLine(L, T, R, T);
    p.setPen(QColorOf(br));
    if (sides & SideRight) p.drawLine(R, T, R, B);
    if (sides & SideBottom) p.drawLine(L, B, R, B);
}

// rr and b are exclusive, and box() captures by reference, so it follows each change of the four
// edges. Pressed or raised, two rings are used up: a 100 by 30 button keeps a 96 by 26 face at (2,
// 2).
void DrawButtonFrame(QPainter& p, const QRect& r, bool pressed, bool picture_drawn, const QColor& face) {
    int l = r.left(), t = r.top(), rr = l + r.width(), b = t + r.height();
    auto box = [&] { return QRect(l, t, rr - l, b - t); };
    if (pressed) {
        DrawEdge(p, box(), SunkenInner, SideTop | SideLeft);
        DrawEdge(p, box(), SunkenOuter, SideBottom | SideRight);
        l++, t++, rr--, b--;
        if (!picture_drawn) p.fillRect(box(), face);
        DrawEdge(p, box(), SunkenOuter, SideTop | SideLeft);
    } else {
        DrawEdge(p, box(), RaisedOuter, SideBottom | SideRight);
        rr--, b--;
        DrawEdge(p, box(), RaisedInner, SideTop | SideLeft);
        l++, t++;
        // Filled before the inner edge is drawn, which would otherwise be painted over. The fill
        // also colours the two sides of this ring that get no edge.
        if (!picture_drawn) p.fillRect(box(), face);
        DrawEdge(p, box(), RaisedInner, SideBottom | SideRight);
    }
    l++, t++, rr--, b--;
    if (!picture_drawn) p.fillRect(box(), face);
}

void DrawFocusRect(QPainter& p, const QRect& r) {
    p.setPen(QPen(QColorOf(clWindowText), 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    // A one pixel outline from drawRect reaches one pixel past the rectangle's right and bottom,
    // hence 5 there against 4: in a 100 wide r the lines fall on columns 4 and 95.
    p.drawRect(r.adjusted(4, 4, -5, -5));
}

void DrawButtonCaption(QPainter& p, const QRect& caption, const QString& text, bool disabled, TColor colour,
                       TColor a, TColor b) {
    // An ampersand marks the shortcut letter and is not shown itself; a doubled one shows a single
    // ampersand.
    const int flags = Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
    if (disabled) {
        p.setPen(QColorOf(a));
        p.drawText(caption.translated(1, 1), flags, text);
        p.setPen(QColorOf(b));
        p.drawText(caption, flags, text);
    } else {
        p.setPen(QColorOf(colour));
        p.drawText(caption, flags, text);
    }
}

bool MouseTrackingAvailable() { return true; }

// Stops once nothing is left of r, so a width of 20 on a 10 by 10 rectangle draws five rings. A
// width of 2 leaves 6 by 6.
void Frame3D(QPainter& p, QRect& r, TColor top_left, TColor bottom_right, int width) {
    for (int i = 0; i < width && r.width() > 0 && r.height() > 0; i++) {
        const int L = r.left(), T = r.top(), R = r.right(), B = r.bottom();
        p.setPen(QColorOf(top_left));
        p.drawLine(L, T, R, T);
        p.drawLine(L, T, L, B);
        p.setPen(QColorOf(bottom_right));
        p.drawLine(R, T, R, B);
        p.drawLine(L, B, R, B);
        r.adjust(1, 1, -1, -1);
    }
}

// The base class is not called, so the handler draws everything in the bar and must not be empty.
// With the middle one of three tabs hidden, the last gets index 2 and visible index 1.
void OwnerDrawnTabs::paintEvent(QPaintEvent*) {
    QPainter p(this);
    int visible = 0;
    for (int i = 0; i < count(); i++)
        if (isTabVisible(i)) draw_(p, i, visible++, tabRect(i));
}

}  // namespace cl
