/*
 * Paints a form's background picture and keeps it in step with the window's size. Painting falls
 * back to the base form when the picture has no content; otherwise the drawing helpers tile it
 * from the outer frame corner.
 */
#include "DComponents/TIForm.h"

#include "core/trace.h"
#include "forms/control.h"

#include <QPaintEvent>
#include <QTextEdit>

namespace cl {

TIForm::TIForm(QWidget* parent) : TForm(parent) {}

void TIForm::paintEvent(QPaintEvent* e) {
    if (!PictureHasContent(BackgroundPicture)) {
        TForm::paintEvent(e);
        return;
    }
    QPainter p(this);
    // The offset is zero or negative: with an 8 pixel border and a 30 pixel title bar it is (-8,
    // -30).
    QPoint origin = mapToGlobal(QPoint(0, 0)), corner = isWindow() ? frameGeometry().topLeft() : origin;
    TileFormBackground(this, BackgroundPicture, p, nullptr, false, corner.x() - origin.x(), corner.y() - origin.y(),
                       TColorOf(palette().color(QPalette::Window)));
}

void TIForm::resizeEvent(QResizeEvent* e) {
    TForm::resizeEvent(e);
    if (BackgroundPicture) RepaintControlTree(this);
}

namespace {
void SwitchRichEditsOffAndOn(QWidget* control) {
    if (!Visible(control)) return;
    if (auto* rich = qobject_cast<QTextEdit*>(control)) {
        // Turning updates back on makes Qt schedule an update of the view.
        rich->setUpdatesEnabled(false);
        rich->setUpdatesEnabled(true);
    }
    for (QObject* child : control->children())
        if (auto* w = qobject_cast<QWidget*>(child); w && !w->isWindow()) SwitchRichEditsOffAndOn(w);
}
}  // namespace

// One repaint of the top control paints its visible children with it.
void RepaintControlTree(QWidget* control) {
    CL_FN_HERE();
    if (!control || !Visible(control)) return;
    SwitchRichEditsOffAndOn(control);
    control->repaint();
}

}  // namespace cl
