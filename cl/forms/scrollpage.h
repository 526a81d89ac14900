// A window the placement fits below its least size (a work area too small
// for it at a large font) shows what it holds on a page that scrolls: its
// controls keep the places and sizes of its least size, the scroll bars show
// only while the window is smaller than that, and once the window can have
// its least again its controls go back onto it. The menu bar stays at the
// window's top, and a status bar at its bottom, outside the page.
#pragma once

#include <QPointer>
#include <QScrollArea>
#include <QSize>
#include <initializer_list>

class QLayout;

namespace cl {

class ScrollPage : public QScrollArea {
    Q_OBJECT
public:
    // The page that holds the window's controls now; none while they stand on it.
    static ScrollPage* Of(const QWidget* window);
    // The window's least client size: its fixed size, or its least size (its
    // layout's included); while a page holds its controls, the least it had.
    static QSize LeastOf(const QWidget* window);
    // Before the window's client area takes that size: below its least its
    // controls go onto a page (and the window's own least gives way), at its
    // least or above they stand on the window again.
    static void Fit(QWidget* window, const QSize& client);
    // The controls back on the window, at its least again: before its font
    // changes, which sizes it anew from its design, and once it is hidden.
    static void Release(QWidget* window);
    // A least size the window's own code works out: where the work area
    // cannot hold it the window keeps a least that the area holds, and its
    // page the rest, so that the window never goes to the window manager
    // larger than the screen.
    static void SetLeast(QWidget* window, const QSize& least);

    // What the page holds, sized to the window's least less the bars outside.
    QWidget* Body() const { return widget(); }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    ScrollPage(QWidget* window, const QSize& least);
    void Hold(const QSize& least);
    void GiveBack();
    // The page between the window's menu bar and its status bar.
    void Arrange();
    int Above() const;
    int MenuLeast() const;
    int Below() const;

    QPointer<QWidget> window_;
    QSize least_;
    // The client size the page last let the window have.
    QSize given_;
    bool fixed_ = false;
    QSize max_;
    // The least a laid-out window set itself, where larger than its layout's.
    QSize set_least_;
    // The window's layout, which the body carries, and its menu bar, kept on the window.
    QPointer<QLayout> layout_;
    QPointer<QWidget> menu_;
};

}  // namespace cl

namespace cl {

// A container whose controls the program places by hand keeps the least
// width that holds them whole, as a layout's least would: the right edge
// of its widest shown control (but those that follow its width) and the
// margin, grown with the form's font. A window fitted narrower than that
// then scrolls its page rather than cut them.
void HoldsItsControls(QWidget* box, std::initializer_list<const QWidget*> following = {}, int margin = 8);

}  // namespace cl

namespace cl {

// The least size of a container whose controls are aligned to its edges
// (forms/control.h): those at the top and bottom as high as they are, those
// at the left and right as wide, and the one that fills the rest at its own
// least (its layout's, where it has one).
QSize AlignedLeast(const QWidget* parent);
// The window's least height follows its aligned controls' (AlignedLeast)
// as they change: shorter, its aligned controls lay one over another.
void KeepsAlignedLeastHeight(QWidget* window);

}  // namespace cl
