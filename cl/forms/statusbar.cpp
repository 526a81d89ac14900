/*
 * Paints the panels from left to right and turns a left press and release over the bar into
 * OnClick. Code that changes the panels through Panels() has to call update() itself, as nothing
 * here notices the change. The two hint setters each work out the tool tip from both the hint and
 * the switch, so they can be called in either order.
 */
#include "forms/statusbar.h"

#include "core/trace.h"
#include "DComponents/drawing.h"
#include "forms/control.h"
#include "forms/qtext.h"

#include <QMouseEvent>
#include <QPainter>

namespace cl {

StatusBar::StatusBar(QWidget* parent, int panels) : QWidget(parent), panels_(static_cast<size_t>(panels)) {
    CL_FN_HERE();
    setFont(DefaultFormFont());
}

void StatusBar::SetHint(const std::string& hint) {
    CL_FN_HERE();
    hint_ = hint;
    setToolTip(show_hint_ ? QStr(hint_) : QString());
}

void StatusBar::SetShowHint(bool on) {
    CL_FN_HERE();
    show_hint_ = on;
    setToolTip(show_hint_ ? QStr(hint_) : QString());
}

// Each panel sunken, as the system draws them. Marked texts ("*" first) are
// drawn without the star in the alert colour.
void StatusBar::paintEvent(QPaintEvent*) {
    CL_FN_HERE();
    QPainter p(this);
    int x = 0;
    for (size_t i = 0; i < panels_.size(); i++) {
        const Panel& panel = panels_[i];
        // The last panel takes what is left, whatever its own width: in a bar 300 wide with a
        // first panel of 94, the second gets 206.
        int w = i + 1 == panels_.size() ? width() - x : panel.width;
        QRect r(x, 0, w, height());
        if (OnDrawPanel) {
            // The handler may change pen, font or clip; the restore keeps that from the next
            // panel. The panel's text is not drawn on this path.
            p.save();
            DrawEdge(p, r.adjusted(1, 1, -1, -1), SunkenOuter, SideLeft | SideTop | SideRight | SideBottom);
            OnDrawPanel(p, static_cast<int>(i), r.adjusted(2, 2, -2, -2));
            p.restore();
            x += w;
            continue;
        }
        DrawEdge(p, r.adjusted(0, 1, -2, 0), SunkenOuter, SideLeft | SideTop | SideRight | SideBottom);
        std::string text = panel.text;
        bool marked = !text.empty() && text[0] == '*';
        if (marked) text.erase(0, 1);
        p.setPen(marked ? QColor(Qt::red) : palette().color(QPalette::WindowText));
        p.drawText(r.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, QStr(text));
        x += w;
    }
}

// The press is taken, so that the release comes here and not to the form.
void StatusBar::mousePressEvent(QMouseEvent* e) {
    if (OnClick && e->button() == Qt::LeftButton)
        e->accept();
    else
        QWidget::mousePressEvent(e);
}

void StatusBar::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint at = e->position().toPoint();
    // A release outside the bar drops the click.
    if (OnClick && e->button() == Qt::LeftButton && rect().contains(at)) OnClick(at);
    QWidget::mouseReleaseEvent(e);
}

}  // namespace cl
