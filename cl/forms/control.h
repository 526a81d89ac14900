// The seam's view of a control, shaped like the class library's: Caption
// (or Text), Font, Left, Width, Visible and Anchors, over any QWidget.
#pragma once

#include <QFont>
#include <QWidget>
#include <string>

namespace cl {

enum Anchor { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };

// The forms' default font: the class library's default, 11 px high.
QFont DefaultFormFont();

std::string Caption(const QWidget* w);
void SetCaption(QWidget* w, const std::string& caption);
inline int Left(const QWidget* w) { return w->x(); }
inline void SetLeft(QWidget* w, int left) { w->move(left, w->y()); }
inline int Width(const QWidget* w) { return w->width(); }
inline void SetWidth(QWidget* w, int width) { w->resize(width, w->height()); }
// A control of a form built in code: its name in the form and its place.
template <class T>
T* MakeControl(QWidget* parent, const char* name, int x, int y, int w, int h) {
    auto* c = new T(parent);
    // Object names are ASCII identifiers of the code, not shown text.
    c->setObjectName(QString::fromLatin1(name));
    c->setGeometry(x, y, w, h);
    return c;
}
// A control placed by a layout: only its name in the form.
template <class T>
T* MakeControl(QWidget* parent, const char* name) {
    auto* c = new T(parent);
    // Object names are ASCII identifiers of the code, not shown text.
    c->setObjectName(QString::fromLatin1(name));
    return c;
}
// Visible as the control's own flag: not hidden, whether or not its window is shown yet.
bool Visible(const QWidget* w);
int Anchors(const QWidget* w);  // left and top unless set
void SetAnchors(QWidget* w, int anchors);
// The control takes that width, and what it holds follows its right edge by
// their anchors: a child anchored right moves with it, one anchored left and
// right widens or narrows (and so on inside it); aligned children are
// aligned again.
void SetWidthFollowed(QWidget* w, int width);

// The control stands over part of another on purpose (an edit in the
// blanks of a check box's caption, a heading over a hidden tab row).
void SetLiesOver(QWidget* control, QWidget* covered);
QWidget* LiesOver(const QWidget* control);

// Align: a control docked to an edge of its parent, or filling what the
// docked ones leave (alClient); AlignChildren places them as the class
// library does: top, bottom, left, right, then client, each in child order.
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
TAlign Align(const QWidget* w);
void SetAlign(QWidget* w, TAlign align);
void AlignChildren(QWidget* parent);

// The client's own controls as thin subclasses of their Qt widgets, in the
// forms' default font.
template <class Base>
class SeamControl : public Base {
public:
    explicit SeamControl(QWidget* parent = nullptr) : Base(parent) { this->setFont(DefaultFormFont()); }
};

}  // namespace cl
