/*
 * Paints the panels over a picture and turns mouse movement into a hovered panel, a link cursor,
 * clicks and hint notices. Painting and hit testing share PanelRect, so a change to its edges
 * moves both. Without picture content, painting is left to the base class. The first move starts a
 * timer; each timeout reports a hint and starts it again until the mouse leaves.
 */
#include "DComponents/IStatusBar.h"

#include "core/trace.h"
#include "DComponents/IButton.h"
#include "forms/qtext.h"

#include <QMouseEvent>
#include <QPainter>

namespace cl {

IStatusBar::IStatusBar(QWidget* parent, int panels) : StatusBar(parent, panels) {
    setMouseTracking(true);
    hover_timer_.setSingleShot(true);
    // Tracking has to be cleared before BeginTracking, which returns at once while it is set. The
    // hint notice thus repeats every HoverTime milliseconds while the mouse stays.
    connect(&hover_timer_, &QTimer::timeout, this, [this] {
        Tracking = false;
        HintDo(true);
        BeginTracking();
    });
}

// Adds up the widths before panel i; the last panel's own width is ignored. With widths 100 and 50
// in a bar 300 wide, panel 0 runs from 0 to 100 and panel 1 from 100 to 300. An index out of range
// gives an empty rectangle, which no point hits.
QRect IStatusBar::PanelRect(int i) const {
    int x0 = 0;
    const int n = static_cast<int>(Panels().size());
    for (int k = 0; k < n; k++) {
        int x1 = k + 1 == n ? width() : x0 + Panels()[size_t(k)].width;
        if (k == i) return QRect(QPoint(x0, 0), QPoint(x1, height()));
        x0 = x1;
    }
    return {};
}

bool IStatusBar::InPanel(int i, const QPoint& pt) const {
    QRect r = PanelRect(i);
    return pt.x() >= r.left() && pt.x() <= r.right() && pt.y() >= r.top() && pt.y() <= r.bottom();
}

void IStatusBar::paintEvent(QPaintEvent* e) {
    if (!PictureHasContent(BImage)) {
        StatusBar::paintEvent(e);
        return;
    }
    QPainter p(this);
    p.setFont(font());
    const QColor colour = QColorOf(Color);
    for (int i = 0; i < static_cast<int>(Panels().size()); i++) {
        // As the rectangles' right and bottom: exclusive when drawn.
        QRect r = PanelRect(i).adjusted(0, 0, -1, -1);
        p.setPen(colour);
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(0, 0, -1, -1));
        QRect frame = r.adjusted(1, 1, -1, -1);
        DrawEdge(p, frame, SunkenOuter, SideLeft | SideTop | SideRight | SideBottom);
        QRect inner = r.adjusted(2, 2, -2, -2);
        if (OnDrawPanel)
            OnDrawPanel(p, i, inner);
        else
            MyDrawStatusPanel(p, i, inner);
    }
}

void IStatusBar::MyDrawStatusPanel(QPainter& p, int panel, const QRect& r) {
    CL_FN_HERE();
    p.save();
    if (BImage)
        TileImageForControl(BImage, p, 0, 0, r, this, Color);
    else
        p.fillRect(r, QColorOf(Color));
    std::string text = panel >= 0 && size_t(panel) < Panels().size() ? Panels()[size_t(panel)].text : "";
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    int x = r.left() + 1;
    if (IndicatorOn && panel == IndicatorPanel) {
        DrawIndicator(p, r.left() + 2, 6, IndicatorPhase);
        // The ball covers pixels 2 to 11 from the left edge, so the text moves from 1 to 16.
        x += 15;
    }
    const QFont f = font();
    const int y = TextTop(f, r);
    QColor pen = palette().color(QPalette::WindowText);
    if (panel == HighlightPanel) {
        pen = QColorOf(HighlightPanelColor);
        QFont u = f;
        u.setUnderline(true);
        p.setFont(u);
    }
    p.setPen(pen);
    p.drawText(QRect(x, y, std::max(0, r.left() + r.width() - x), r.height() + r.top() - y + 4),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, QStr(text));
    p.restore();
}

// A font sized in points has no pixel size and is converted at 96 dots per inch: 9 points give 12
// pixels and r.top() + 1, 10 points give 13 and the fixed 2.
int IStatusBar::TextTop(const QFont& f, const QRect& r) {
    const int px = f.pixelSize() > 0 ? f.pixelSize() : qRound(f.pointSizeF() * 96 / 72);
    return -px < -12 ? 2 : r.top() + 1;
}

QColor IStatusBar::IndicatorColour(int phase) {
    // Phases from 6 up mirror back: 8 becomes 2, k is 3, and the colour has green 153 and blue
    // 102. Outside 0 to 10 the parts would leave the range 0 to 255.
    if (phase >= 6) phase = 10 - phase;
    const int k = 5 - phase;
    return QColor(0, 255 * k / 5, (5 - k) * 255 / 5);
}

void IStatusBar::DrawIndicator(QPainter& p, int x, int y, int phase) {
    if (phase < 0 || x == 0) return;
    p.save();
    p.setPen(QColorOf(clGray));
    p.setBrush(IndicatorColour(phase));
    // A one-pixel outline of a 9 x 9 rectangle covers the 10 x 10 pixels.
    p.drawEllipse(QRect(x, y, 9, 9));
    p.setPen(QColor(64, 64, 64));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRect(x, y, 9, 9), 270 * 16, 90 * 16);  // the lower right rim
    p.restore();
}

void IStatusBar::BeginTracking() {
    // Moves during a wait do not restart it: the hint comes HoverTime after the first move, not
    // the last.
    if (Tracking) return;
    Tracking = true;
    hover_timer_.start(HoverTime);
}

void IStatusBar::mouseMoveEvent(QMouseEvent* e) {
    if (MouseTrackingAvailable()) {
        MouseInside = true;
        const QPoint pt = e->position().toPoint();
        HoverPanel = -1;
        for (int i = 0; i < static_cast<int>(Panels().size()); i++)
            if (InPanel(i, pt)) HoverPanel = i;
        if (HoverPanel == LinkPanel)
            setCursor(Qt::PointingHandCursor);
        else
            unsetCursor();
        BeginTracking();
    }
    StatusBar::mouseMoveEvent(e);
}

void IStatusBar::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        const QPoint pt = e->position().toPoint();
        for (int i = 0; i < static_cast<int>(Panels().size()); i++)
            if (InPanel(i, pt) && OnPanelClick) OnPanelClick(i);
    }
    StatusBar::mouseReleaseEvent(e);
}

void IStatusBar::leaveEvent(QEvent* e) {
    // Cleared together with stopping the timer, or the next move would not start it again.
    Tracking = false;
    hover_timer_.stop();
    MouseInside = false;
    HoverPanel = -1;
    unsetCursor();
    HintDo(false);
    StatusBar::leaveEvent(e);
}

}  // namespace cl
