#include "forms/control.h"

#include "core/trace.h"
#include "forms/qtext.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVariant>

namespace cl {

namespace {
const char* const kAnchors = "cl_anchors";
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
    return v.isValid() ? v.toInt() : akLeft | akTop;
}

void SetAnchors(QWidget* w, int anchors) {
    CL_FN_HERE();
    w->setProperty(kAnchors, anchors);
}

}  // namespace cl
