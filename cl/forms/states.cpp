#include "forms/states.h"
#include "forms/placement.h"

#include "DComponents/drawing.h"
#include "core/prefs.h"
#include "core/trace.h"

#include <QWidget>

namespace cl {

bool HasTaskBarButton(const QWidget* form) {
    // Tool shares bits with Window and Dialog: compare the type, not a bit.
    return form && form->isWindow() && form->windowType() != Qt::Tool;
}

void SetChildFlag(QWidget* form, bool on) {
    Qt::WindowFlags flags = form->windowFlags();
    flags = on ? (flags & ~Qt::WindowType_Mask) | Qt::Widget : (flags & ~Qt::WindowType_Mask) | Qt::Window;
    form->setWindowFlags(flags);
}

void FormSetTaskBar(QWidget* form, bool on) {
    CL_FN_HERE();
    if (!form || HasTaskBarButton(form) == on) return;
    const bool visible = form->isVisible();
    if (visible) form->hide();
    if (on) {
        // The desktop becomes the parent: a window of its own.
        if (form->parentWidget()) form->setParent(nullptr, form->windowFlags() | Qt::Window);
        SetChildFlag(form, false);
    }
    // Tool shares the Window bit: set the whole type, keeping the place.
    const QRect place = form->geometry();
    form->setWindowFlags((form->windowFlags() & ~Qt::WindowType_Mask) | (on ? Qt::Window : Qt::Tool));
    WindowPlace::Of(form)->PutClient(place);
    if (visible) form->show();
}

void MessageCreateParams(QWidget* form) {
    if (Prefs().task_bar_messages2) FormSetTaskBar(form, true);
}

void OtherCreateParams(QWidget* form) {
    if (Prefs().task_bar_other) FormSetTaskBar(form, true);
}

void DrawArrow(QPainter& canvas, bool up, int x, int y, int size, TColor light, TColor dark) {
    const int h = size / 2;
    if (!Prefs().GetCheckByName("invert_sorting_arrows")) up = !up;
    const QPen pen = canvas.pen();
    auto line = [&](TColor c, int x0, int y0, int x1, int y1) {
        canvas.setPen(QColorOf(c));
        canvas.drawLine(x0, y0, x1, y1);
    };
    if (up) {
        line(light, x - h, y + h, x + h, y + h);
        line(light, x + h, y + h, x, y - h);
        line(dark, x, y - h, x - h, y + h);
    } else {
        line(dark, x + h, y - h, x - h, y - h);
        line(dark, x - h, y - h, x, y + h);
        line(light, x, y + h, x + h, y - h);
    }
    canvas.setPen(pen);
}

TColor StateToColor(int state) {
    // 4 (online now) reads "Offline" and takes that colour with it.
    if (state == 2) return ColorOnlineUsers();
    if (state == 3) return ColorIdleUsers();
    return ColorOfflineUsers();
}

}  // namespace cl
