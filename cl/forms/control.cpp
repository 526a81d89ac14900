/*
 * Reads and writes captions by trying Qt base classes in turn, and keeps anchors, alignment and
 * the covered control as dynamic properties on the widget itself, so no side table has to be kept
 * in step. Anchors are only stored until SetWidthFollowed reads them, while SetAlign docks the
 * parent's children again at once. SetWidthFollowed shifts or stretches anchored children and
 * leaves aligned ones to AlignChildren, which it calls last.
 */
#include "forms/control.h"

#include "core/trace.h"
#include "forms/qtext.h"
#include "forms/scrollpage.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <algorithm>
#include <QRect>
#include <QVariant>

namespace cl {

namespace {
const char* const kAnchors = "cl_anchors";
const char* const kAlign = "cl_align";
}

QFont DefaultFormFont() {
    CL_FN_HERE();
    QFont f("MS Sans Serif");
    f.setPixelSize(11);
    return f;
}

std::string Caption(const QWidget* w) {
    CL_FN_HERE();
    if (auto b = qobject_cast<const QAbstractButton*>(w)) return StdStr(b->text());
    if (auto l = qobject_cast<const QLabel*>(w)) return StdStr(l->text());
    if (auto c = qobject_cast<const QComboBox*>(w)) return StdStr(c->currentText());
    if (auto e = qobject_cast<const QLineEdit*>(w)) return StdStr(e->text());
    if (auto t = qobject_cast<const QTextEdit*>(w)) return StdStr(t->toPlainText());
    if (auto p = qobject_cast<const QPlainTextEdit*>(w)) return StdStr(p->toPlainText());
    if (auto g = qobject_cast<const QGroupBox*>(w)) return StdStr(g->title());
    return StdStr(w->windowTitle());
}

void SetCaption(QWidget* w, const std::string& caption) {
    CL_FN_HERE();
    QString text = QStr(caption);
    // A combo box that is not editable only selects an entry with this text; when none matches,
    // its selection stays.
    if (auto b = qobject_cast<QAbstractButton*>(w)) b->setText(text);
    else if (auto l = qobject_cast<QLabel*>(w)) l->setText(text);
    else if (auto c = qobject_cast<QComboBox*>(w)) c->setCurrentText(text);
    else if (auto e = qobject_cast<QLineEdit*>(w)) e->setText(text);
    else if (auto t = qobject_cast<QTextEdit*>(w)) t->setPlainText(text);
    else if (auto p = qobject_cast<QPlainTextEdit*>(w)) p->setPlainText(text);
    else if (auto g = qobject_cast<QGroupBox*>(w)) g->setTitle(text);
    else w->setWindowTitle(text);
}

bool Visible(const QWidget* w) {
    CL_FN_HERE();
    if (const QWidget* parent = w->parentWidget()) return w->isVisibleTo(parent);
    return w->isVisible();
}

int Anchors(const QWidget* w) {
    CL_FN_HERE();
    QVariant v = w->property(kAnchors);
    // Without the property the answer is 1 | 2 = 3, so the control stays put when its parent
    // widens.
    return v.isValid() ? v.toInt() : akLeft | akTop;
}

void SetAnchors(QWidget* w, int anchors) {
    CL_FN_HERE();
    w->setProperty(kAnchors, anchors);
}

void SetWidthFollowed(QWidget* w, int width) {
    const int delta = width - w->width();
    if (delta == 0) return;
    // The new width has to be set first, because AlignChildren below reads the parent's contents
    // rectangle.
    w->resize(width, w->height());
    for (QObject* o : w->children()) {
        auto* c = qobject_cast<QWidget*>(o);
        if (!c || c->isWindow() || Align(c) != alNone) continue;
        const int a = Anchors(c);
        if (!(a & akRight)) continue;
        // Going from 200 to 230 gives delta 30: a child with left and right (5) grows by 30 and
        // passes it on to its own children, one with right alone (4) moves by 30.
        if (a & akLeft) SetWidthFollowed(c, std::max(0, c->width() + delta));
        else c->move(c->x() + delta, c->y());
    }
    AlignChildren(w);
}

void SetLiesOver(QWidget* control, QWidget* covered) {
    if (control) control->setProperty("cl_lies_over", QVariant::fromValue(static_cast<QObject*>(covered)));
}

QWidget* LiesOver(const QWidget* control) {
    // An unset property yields a null QObject pointer, so the result is null for a control that
    // covers nothing.
    return qobject_cast<QWidget*>(control->property("cl_lies_over").value<QObject*>());
}

TAlign Align(const QWidget* w) {
    QVariant v = w->property(kAlign);
    return v.isValid() ? static_cast<TAlign>(v.toInt()) : alNone;
}

void SetAlign(QWidget* w, TAlign align) {
    CL_FN_HERE();
    w->setProperty(kAlign, static_cast<int>(align));
    if (QWidget* parent = w->parentWidget()) AlignChildren(parent);
}

void AlignChildren(QWidget* parent) {
    CL_FN_HERE();
    QRect r = parent->contentsRect();
    // The outer loop runs over the kinds, so top and bottom controls take the full width even when
    // a left one was created earlier.
    for (TAlign a : {alTop, alBottom, alLeft, alRight, alClient}) {
        for (QObject* o : parent->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            // A hidden control takes no room, so the parent needs aligning again after one is
            // shown or hidden.
            if (!w || w->isWindow() || Align(w) != a || !w->isVisibleTo(parent)) continue;
            switch (a) {
            case alTop: w->setGeometry(r.x(), r.y(), r.width(), w->height()); r.setTop(r.y() + w->height()); break;
            case alBottom:
                // QRect's bottom() is y + height - 1, hence the + 1: in a 50 high area bottom() is
                // 49, a control 8 high lands at y 42 and the rest ends at 41.
                w->setGeometry(r.x(), r.bottom() + 1 - w->height(), r.width(), w->height());
                r.setBottom(r.bottom() - w->height());
                break;
            case alLeft: w->setGeometry(r.x(), r.y(), w->width(), r.height()); r.setLeft(r.x() + w->width()); break;
            case alRight:
                w->setGeometry(r.right() + 1 - w->width(), r.y(), w->width(), r.height());
                r.setRight(r.right() - w->width());
                break;
            default: w->setGeometry(r); break;
            }
        }
    }
    // The controls a scrolling page holds for the window are laid out on it.
    if (const ScrollPage* page = ScrollPage::Of(parent)) AlignChildren(page->Body());
}

}  // namespace cl
