// The package's shared drawing: colour values, tiling a picture behind a
// form or control so that its grid lines up with the owning form's, and the
// hover-tracking availability.
#pragma once

#include "DComponents/DPicture.h"
#include "core/colors.h"

#include <QColor>
#include <QPainter>
#include <QRect>
#include <QTabBar>
#include <QWidget>
#include <cstdint>
#include <functional>

namespace cl {

// TColor and the scheme's system colours are core/colors.h; the further
// colours the controls draw with:
constexpr TColor clBlack = 0x000000, clWhite = 0xFFFFFF, clGray = 0x808080, clBlue = 0xFF0000;
constexpr TColor clBtnShadow = SysColor(16), clBtnText = SysColor(18), clBtnHighlight = SysColor(20),
                 cl3DDkShadow = SysColor(21), cl3DLight = SysColor(22), clWindowFrame = SysColor(6);
// A system colour is its palette role's colour in the widget's palette (the
// application's without a widget).
QColor QColorOf(TColor colour, const QWidget* widget = nullptr);
TColor TColorOf(const QColor& colour);

class TForm;

bool PictureHasContent(const DPicture* picture);
// Pictures hold a QImage, which every tiling copies from: nothing to convert.
void EnsureBitmap(DPicture* picture);
TForm* OwningForm(const QWidget* control);
// The owning form's outer window corner in the control's client coordinates.
void FormTileOffset(const QWidget* control, int& dx, int& dy);
void SubtractScrollOffsets(const QWidget* control, int& x, int& y);
// No linked rich-text view exists yet: nothing to clip out.
void ExcludeTransparentRichEdits(QWidget* container, QPainter& dc);

void TileBackground(const TForm* form, DPicture* picture, QPainter& dc, const QWidget* control, bool align, int x,
                    int y, TColor colour, int corner, DPicture* under);
void TileFormBackground(const TForm* form, DPicture* picture, QPainter& dc, const QWidget* control, bool align,
                        int x, int y, TColor colour);
bool PaintControlBackground(const QWidget* control, DPicture* picture, bool align, QPainter& dc, int x, int y,
                            TColor colour, int corner, DPicture* under);
// The erase of most controls: tiles into the control's painter when the
// picture has content; false leaves the ordinary erase to the caller.
bool EraseWithPicture(const QWidget* control, DPicture* picture, bool align, QPainter& dc, int x, int y,
                      TColor colour);
void TileImageForControl(DPicture* picture, QPainter& canvas, int x, int y, const QRect& r, const QWidget* control,
                         TColor colour);
void TileImage(DPicture* picture, QPainter& canvas, int x, int y, const QRect& r);

// The system's 3-D edges on the sides of a rectangle (right and bottom
// exclusive), shared by the package's own faces and frames.
enum EdgeKind { RaisedOuter, RaisedInner, SunkenOuter, SunkenInner };
enum EdgeSides { SideLeft = 1, SideTop = 2, SideRight = 4, SideBottom = 8 };
void DrawEdge(QPainter& p, const QRect& r, EdgeKind kind, int sides);

// The class library's 3-D frame: top-left in one colour, bottom-right in
// the other, width rings inward; r shrinks by the width.
void Frame3D(QPainter& p, QRect& r, TColor top_left, TColor bottom_right, int width);

// A button's frame, raised or pressed, its inside filled with the face
// colour unless a picture was drawn there.
void DrawButtonFrame(QPainter& p, const QRect& r, bool pressed, bool picture_drawn, const QColor& face);
// The focus rectangle, 4 pixels inside r.
void DrawFocusRect(QPainter& p, const QRect& r);
// The caption centred on one line; disabled, engraved: first in a moved one
// pixel right and down, then in b.
void DrawButtonCaption(QPainter& p, const QRect& caption, const QString& text, bool disabled, TColor colour,
                       TColor a, TColor b);

// Tabs drawn by their page control: the handler gets each visible tab's
// index, its visible index (hidden tabs not counted) and its rectangle.
class OwnerDrawnTabs : public QTabBar {
public:
    using DrawTabFn = std::function<void(QPainter& p, int index, int visible_index, const QRect& r)>;
    OwnerDrawnTabs(QWidget* parent, DrawTabFn draw) : QTabBar(parent), draw_(std::move(draw)) {}

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    DrawTabFn draw_;
};

// Enter and leave events always reach a widget.
bool MouseTrackingAvailable();

}  // namespace cl
