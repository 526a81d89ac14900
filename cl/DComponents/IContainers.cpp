/*
 * Paints group boxes, panels, scroll boxes and tab pages over a tiled picture, and hands the
 * painting to the Qt base class when there is no usable picture. With a picture, the background
 * goes down first and the frame and caption are drawn on top by hand. Captions of panels and tab
 * pages are their window titles, so a title change has to trigger a repaint or a new tab text.
 */
#include "DComponents/IContainers.h"

#include "DComponents/IControls.h"

#include <QEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTabWidget>

namespace cl {

namespace {

// A one-pixel frame just inside r.
void FrameRect(QPainter& p, const QRect& r, TColor colour) {
    p.setPen(QColorOf(colour));
    p.setBrush(Qt::NoBrush);
    // With a one-pixel pen drawRect covers one pixel more than the width it is given, so a
    // rectangle 10 wide must be passed as 9 to stay inside.
    p.drawRect(r.adjusted(0, 0, -1, -1));
}

}  // namespace

// ---- IGroupBox

void IGroupBox::paintEvent(QPaintEvent* e) {
    if (!PictureHasContent(BImage)) {
        QGroupBox::paintEvent(e);
        return;
    }
    PaintPictureBehind(this, BImage, FormAligned);
    // PaintPictureBehind has ended its own painter by now; a widget takes one painter at a time.
    QPainter p(this);
    ExcludeTransparentRichEdits(this, p);
    p.setFont(font());
    const QFontMetrics m(font());
    const int h = m.height();
    // The top line runs through the middle of the caption: with a font height of 16 the frame
    // starts at 7 and is 7 shorter, so it still ends at the box's bottom.
    QRect frame(0, h / 2 - 1, width(), height() - (h / 2 - 1));
    const QString caption = title();
    const int caption_width = m.horizontalAdvance(caption);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRect text(rtl ? frame.right() + 1 - caption_width - 8 : 8, 0, caption_width, h);
    if (!caption.isEmpty())
        p.setClipRegion(QRegion(rect()) - QRegion(text.adjusted(-3, 0, 3, 0)));
    if (!isFlat()) {
        // The light frame sits one pixel right of and below the dark one, which gives an etched
        // groove. The dark one comes second and wins where they cross.
        frame.adjust(1, 1, 0, 0);
        FrameRect(p, frame, clBtnHighlight);
        frame.translate(-1, -1);
        FrameRect(p, frame, clBtnShadow);
    } else {
        FrameRect(p, frame, clWindowFrame);
    }
    if (caption.isEmpty()) return;
    // The clip left a gap in the frame where the caption goes, so it must be lifted before the
    // text is drawn.
    p.setClipping(false);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(text, Qt::TextSingleLine | (rtl ? Qt::AlignRight : Qt::AlignLeft), caption);
}

// ---- IPanel

std::pair<TColor, TColor> IPanel::FetchBevelColors(TBevelCut bevel) {
    if (bevel == bvLowered) return {clBtnShadow, clBtnHighlight};
    // bvNone would get the raised pair as well; paintEvent skips it before asking.
    return {clBtnHighlight, clBtnShadow};
}

void IPanel::paintEvent(QPaintEvent* e) {
    if (!PictureHasContent(BImage)) {
        QFrame::paintEvent(e);
        return;
    }
    PaintPictureBehind(this, BImage, FormAligned);
    QPainter p(this);
    ExcludeTransparentRichEdits(this, p);
    QRect r = rect();
    for (TBevelCut bevel : {BevelOuter, BevelInner})
        if (bevel != bvNone) {
            auto [a, b] = FetchBevelColors(bevel);
            Frame3D(p, r, a, b, BevelWidth);
        }
    const QString caption = windowTitle();
    if (caption.isEmpty()) return;
    // Centred whatever the alignment: the picture path ignores it.
    p.setFont(font());
    const int h = QFontMetrics(font()).height();
    // The added 1 makes up for QRect::bottom() being the last pixel: for a panel 40 high and a
    // font height of 16, (0 + 39 + 1) / 2 - 8 puts the text at 12.
    const int top = (r.top() + r.bottom() + 1) / 2 - h / 2;
    const QRect text(r.left(), top, r.width(), h);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(text, Qt::AlignCenter | Qt::TextExpandTabs | Qt::TextSingleLine, caption);
}

void IPanel::changeEvent(QEvent* e) {
    QFrame::changeEvent(e);
    if (e->type() == QEvent::WindowTitleChange) update();
}

// ---- IScrollBox

IScrollBox::IScrollBox(QWidget* parent) : SeamControl(parent) {
    auto repaint = [this] {
        // BImage is read at each scroll, so a picture set after construction counts too. The whole
        // viewport is redrawn because scrolling may just shift the old pixels.
        if (BImage) viewport()->update();
    };
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, repaint);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, repaint);
}

void IScrollBox::paintEvent(QPaintEvent* e) {
    if (!PictureHasContent(BImage)) {
        QScrollArea::paintEvent(e);
        return;
    }
    // QScrollArea fills its content widget; the box's own children show
    // the picture through in the class library.
    if (widget() && widget()->autoFillBackground()) widget()->setAutoFillBackground(false);
    // Form-aligned tiling already takes the scroll positions off for what lies
    // in a scroll area, the viewport included.
    const bool shifted = FormAligned && OwningForm(viewport());
    // A scroll area's content shows on its viewport, so the painter opens there. Without form
    // alignment, a vertical scroll of 30 passes -30, and the picture moves up with the content.
    QPainter p(viewport());
    EraseWithPicture(viewport(), BImage, FormAligned, p, shifted ? 0 : -horizontalScrollBar()->value(),
                     shifted ? 0 : -verticalScrollBar()->value(), TColorOf(palette().color(QPalette::Window)));
}

// ---- ITabSheet

void ITabSheet::paintEvent(QPaintEvent* e) {
    if (!PaintPictureBehind(this, BImage, FormAligned)) SeamControl::paintEvent(e);
}

void ITabSheet::changeEvent(QEvent* e) {
    SeamControl::changeEvent(e);
    if (e->type() != QEvent::WindowTitleChange) return;
    // The tab widget found may be one the sheet merely lies inside, or the sheet may not be
    // inserted at the moment; indexOf then gives -1 and no tab text is touched.
    if (QTabWidget* tabs = TabWidgetOf(this))
        if (int i = tabs->indexOf(this); i >= 0) tabs->setTabText(i, windowTitle());
}

QTabWidget* TabWidgetOf(const QWidget* page) {
    // The nearest tab widget wins when several are nested, and the search starts at the parent,
    // not at the page itself.
    for (QWidget* p = page->parentWidget(); p; p = p->parentWidget())
        if (auto* tabs = qobject_cast<QTabWidget*>(p)) return tabs;
    return nullptr;
}

}  // namespace cl
