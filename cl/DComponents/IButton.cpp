/*
 * Paints a push button either as Qt's stock widget or with its own face, and follows the pointer
 * for the hover pictures. The paint event picks the path from the button's colours, flags and
 * picture. The own path lays down background, edges, focus mark, icon and caption in that order.
 * Mouse events set MouseOver, which the drawing reads, and start a single-shot timer that Hover
 * restarts until the pointer leaves.
 */
#include "DComponents/IButton.h"

#include "core/trace.h"
#include "forms/form.h"

#include <QEnterEvent>
#include <QPainter>

namespace cl {

IButton::IButton(QWidget* parent) : SeamControl(parent) {
    // Connected first, so the result is set before the click handlers run.
    connect(this, &QPushButton::clicked, this, [this] {
        if (ModalResult == mrNone) return;
        if (auto* form = qobject_cast<TForm*>(window())) form->SetModalResult(ModalResult);
    });
    // Move events then arrive with no mouse button held, so an HImage set while the pointer is
    // already inside takes effect at the next move.
    setMouseTracking(true);
    hover_timer_.setSingleShot(true);
    connect(&hover_timer_, &QTimer::timeout, this, [this] { Hover(); });
}

void IButton::SetButtonSelected(bool on) {
    ButtonSelected = on;
    update();
}

void IButton::paintEvent(QPaintEvent* e) {
    // One departure from the defaults is enough for the own face. The hover, corner and icon
    // pictures are not tested here, so by themselves they leave the button standard.
    bool own = ButtonSelected || ForceOwnerDraw || BackgroundColor != clBtnFace || FontColor != clWindowText ||
               PictureHasContent(BImage);
    if (!own) {
        QPushButton::paintEvent(e);
        return;
    }
    QPainter p(this);
    MyDrawButton112(p, {isDown(), hasFocus(), !isEnabled()}, BackgroundColor, FontColor, DisabledColorA,
                    DisabledColorB);
}

void IButton::MyDrawButton112(QPainter& p, const DrawState& state, TColor face, TColor text, TColor disabled_a,
                              TColor disabled_b) {
    CL_FN_HERE();
    p.setFont(font());
    const QRect r = rect();
    // R and B lie one past the last pixel: a button 80 wide has R = 80, while QRect::right() would
    // give 79. side_rect relies on this when it subtracts to get a size.
    const int L = r.left(), T = r.top(), R = L + r.width(), B = T + r.height();
    const bool pressed = ButtonSelected || state.selected;
    const bool rounded = CornerImage != nullptr;
    const int corner = rounded ? 7 : 0;
    const int offset = pressed ? 1 : -1;
    DPicture* picture = isEnabled() && MouseOver && HImage ? HImage : BImage;
    bool drawn = PaintControlBackground(this, picture, FormAligned, p, offset, offset, Color, rounded ? 2 * corner : 0,
                                        CornerImage);
    const QColor face_colour = QColorOf(face);
    if (rounded && !pressed) {
        const int d = 2 * corner + 1;
        auto side_rect = [](int l, int t, int rr, int b) { return QRect(l, t, rr - l, b - t); };
        DrawEdge(p, side_rect(L + corner, T, R - corner, B), RaisedOuter, SideBottom);
        DrawEdge(p, side_rect(L + corner, T, R - corner, B), RaisedInner, SideTop);
        DrawEdge(p, side_rect(L, T + corner, R, B - corner), RaisedOuter, SideRight);
        DrawEdge(p, side_rect(L, T + corner, R, B - corner), RaisedInner, SideLeft);
        // Quarter arcs at the corners, light top-left, dark bottom-right.
        const QColor light = QColorOf(clBtnHighlight), dark = QColorOf(clBlack);
        // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock, so
        // 270 * 16 with a span of 90 * 16 is the bottom-right quarter. The other two mixed corners
        // are split at 45 degrees into a light and a dark half.
        p.setPen(dark);
        p.drawArc(QRect(R - d, B - d, d - 1, d - 1), 270 * 16, 90 * 16);
        p.setPen(light);
        p.drawArc(QRect(L, T, 2 * corner, 2 * corner), 90 * 16, 90 * 16);
        p.drawArc(QRect(R - d, T + 1, d - 1, d - 1), 45 * 16, 45 * 16);
        p.setPen(dark);
        p.drawArc(QRect(R - d, T + 1, d - 1, d - 1), 0, 45 * 16);
        p.drawArc(QRect(L + 1, B - d, d - 1, d - 1), 225 * 16, 45 * 16);
        p.setPen(light);
        p.drawArc(QRect(L + 1, B - d, d - 1, d - 1), 180 * 16, 45 * 16);
        if (!drawn) p.fillRect(side_rect(L + 1, T + 1, R - 1, B - 1), face_colour);
    } else {
        DrawButtonFrame(p, r, pressed, drawn, face_colour);
    }
    if (state.focus) DrawFocusRect(p, r);
    QRect caption = QRect(L + 1, T + 1, R - 2 - (L + 1), B - 2 - (T + 1));
    // The icon is placed from this rectangle too, so both move together when pressed.
    if (pressed) caption.translate(2, 2);
    DPicture* icon = Image;
    if (isEnabled() && MouseOver && PictureHasContent(HighlightImage)) icon = HighlightImage;
    if (!isEnabled() && PictureHasContent(DisabledImage)) icon = DisabledImage;
    if (PictureHasContent(icon)) {
        const int bottom = caption.top() + caption.height();
        p.drawImage(caption.left() + 4, (caption.top() + bottom) / 2 - icon->Height() / 2, icon->image);
        // With the caption's left at 1, a 16-pixel icon is drawn at 5 and the text area then
        // starts at 21.
        caption.setLeft(caption.left() + icon->Width() + 4);
    }
    DrawButtonCaption(p, caption, QPushButton::text(), state.disabled, text, disabled_a, disabled_b);
}

void IButton::BeginTracking() {
    // Further moves do not restart a running timer, so the hint comes HoverTime after the first
    // move, not after the pointer rests.
    if (Tracking) return;
    Tracking = true;
    hover_timer_.start(HoverTime);
}

void IButton::MouseMove() {
    // Without an HImage MouseOver stays unset here, so HighlightImage and the hint depend on it as
    // well.
    if (!HImage || !MouseTrackingAvailable()) return;
    bool was = MouseOver;
    MouseOver = true;
    if (!was) update();
    BeginTracking();
}

void IButton::Hover() {
    // Cleared first, or BeginTracking would return at once and the timer would not run again.
    // HintDo(true) therefore repeats every HoverTime, and overrides must accept that.
    Tracking = false;
    HintDo(true);
    BeginTracking();
}

void IButton::enterEvent(QEnterEvent* e) {
    MouseMove();
    QPushButton::enterEvent(e);
}

void IButton::mouseMoveEvent(QMouseEvent* e) {
    MouseMove();
    QPushButton::mouseMoveEvent(e);
}

void IButton::leaveEvent(QEvent* e) {
    Tracking = false;
    // A timeout still pending would otherwise call HintDo(true) after the pointer has gone.
    hover_timer_.stop();
    MouseOver = false;
    update();
    HintDo(false);
    QPushButton::leaveEvent(e);
}

}  // namespace cl
