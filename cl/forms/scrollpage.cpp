#include "forms/scrollpage.h"

#include "core/log.h"
#include "forms/control.h"
#include "forms/form.h"
#include "forms/placement.h"
#include "forms/statusbar.h"

#include <QCoreApplication>
#include <QEvent>
#include <QResizeEvent>
#include <QLayout>
#include <QMenuBar>
#include <QChildEvent>
#include <QScrollBar>
#include <algorithm>
#include <vector>

namespace cl {

namespace {

const char* const kPageName = "qt_scroll_page";

// What the page holds lays its aligned controls out as the window did, and
// the window's own code lays out the rest again for the page's new size.
class PageBody : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        AlignChildren(this);
        QWidget* w = window();
        if (relaying_ || !w || w == this) return;
        relaying_ = true;
        QResizeEvent again(w->size(), w->size());
        QCoreApplication::sendEvent(w, &again);
        relaying_ = false;
    }

private:
    bool relaying_ = false;
};

bool StaysOnWindow(const QWidget* w) {
    return qobject_cast<const QMenuBar*>(w) || (qobject_cast<const StatusBar*>(w) && Align(w) == alBottom);
}

std::vector<QWidget*> ChildWidgets(const QWidget* parent) {
    std::vector<QWidget*> out;
    for (QObject* o : parent->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow()) out.push_back(w);
    return out;
}

// Another parent, the same place on the screen and the same showing.
void MoveTo(QWidget* w, QWidget* parent, const QPoint& by) {
    const QRect g = w->geometry();
    const bool shown = !w->isHidden();
    w->setParent(parent);
    w->setGeometry(g.translated(by));
    if (shown) w->show();
}

std::vector<QWidget*> ShownChildren(const QWidget* parent) {
    std::vector<QWidget*> out;
    for (QWidget* w : ChildWidgets(parent))
        if (!w->isHidden()) out.push_back(w);
    return out;
}

// A layout taken to another widget shows its controls there only later: a
// control hidden meanwhile would hand the focus on to another.
void ShowAgain(const std::vector<QWidget*>& shown, QWidget* focus) {
    for (QWidget* w : shown) w->show();
    if (focus) focus->setFocus();
}

}  // namespace

ScrollPage* ScrollPage::Of(const QWidget* window) {
    return window ? window->findChild<ScrollPage*>(kPageName, Qt::FindDirectChildrenOnly) : nullptr;
}

QSize ScrollPage::LeastOf(const QWidget* window) {
    if (!window) return {};
    if (const ScrollPage* page = Of(window)) {
        // A fixed size or a least size the program set since is its new least.
        const bool fixed = window->minimumSize() == window->maximumSize();
        if (page->fixed_) return fixed && window->minimumSize() != page->given_ ? window->minimumSize() : page->least_;
        // A layout's least follows its controls, and a least the window set
        // itself holds beside it. On the window the layout counts the
        // window's margins too, and its menu bar as its font has it.
        if (page->layout_) {
            const QMargins m = window->contentsMargins();
            return (page->layout_->totalMinimumSize() +
                    QSize(m.left() + m.right(), m.top() + m.bottom() + page->MenuLeast() + page->Below()))
                .expandedTo(page->set_least_);
        }
        if (window->minimumSize() != page->least_.boundedTo(page->given_)) return window->minimumSize();
        return page->least_;
    }
    QSize least = window->minimumSize();
    if (QLayout* l = window->layout(); l && window->minimumSize() != window->maximumSize())
        least = least.expandedTo(l->totalMinimumSize());
    return least;
}

void ScrollPage::Fit(QWidget* window, const QSize& client) {
    const auto* form = qobject_cast<const TForm*>(window);
    if (!form || !form->PageWhenShort || !form->FitWhenFramed) return;
    const QSize least = LeastOf(window);
    ScrollPage* page = Of(window);
    if (client.width() < least.width() || client.height() < least.height()) {
        if (!page) page = new ScrollPage(window, least);
        page->given_ = client;
        page->Hold(least);
    } else if (page) {
        page->least_ = least;
        page->GiveBack();
    }
}

void ScrollPage::SetLeast(QWidget* window, const QSize& least) {
    if (!window) return;
    const QSize room = WindowPlace::WorkArea(window).size().shrunkBy(WindowPlace::FrameOf(window));
    const auto* form = qobject_cast<const TForm*>(window);
    if ((least.width() <= room.width() && least.height() <= room.height()) || !form || !form->PageWhenShort ||
        !form->FitWhenFramed) {
        if (window->minimumSize() != least) window->setMinimumSize(least);
        return;
    }
    const QSize size = window->size().expandedTo(least).boundedTo(room);
    ScrollPage* page = Of(window);
    if (!page) page = new ScrollPage(window, least);
    page->given_ = size;
    page->Hold(least);
    window->setMinimumSize(least.boundedTo(size));
}

void ScrollPage::Release(QWidget* window) {
    if (ScrollPage* page = Of(window)) {
        page->least_ = LeastOf(window);
        page->GiveBack();
    }
}

ScrollPage::ScrollPage(QWidget* window, const QSize& least) : QScrollArea(window), window_(window), least_(least) {
    setObjectName(kPageName);
    setFrameShape(QFrame::NoFrame);
    // The focus stays with the window's controls.
    setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(true);
    fixed_ = window->minimumSize() == window->maximumSize();
    max_ = window->maximumSize();
    LogDebug("%s fitted below its least %dx%d: its controls go onto a page that scrolls",
             qPrintable(window->objectName()), least.width(), least.height());
    auto* body = new PageBody;
    body->setObjectName("qt_scroll_page_body");
    const QPoint up(0, -Above());
    const std::vector<QWidget*> shown = ShownChildren(window);
    QWidget* focus = window->focusWidget();
    if (QLayout* l = window->layout()) {
        // The window's own least where it is not its layout's.
        const QSize own = window->minimumSize(), laid = l->totalMinimumSize();
        set_least_ = QSize(own.width() != laid.width() ? own.width() : 0, own.height() != laid.height() ? own.height() : 0);
        // The body carries the window's layout and what it lays out; its menu bar stays.
        menu_ = l->menuBar();
        if (menu_) l->setMenuBar(nullptr);
        layout_ = l;
        // Its margins as the window has them: a style gives a window's layout
        // wider ones than a child's, and the least would come out short.
        l->setContentsMargins(l->contentsMargins());
        // The body follows its layout's least; the window's placement held the window's.
        l->setSizeConstraint(QLayout::SetDefaultConstraint);
        body->setLayout(l);
    }
    for (QWidget* w : ChildWidgets(window))
        if (w != this && w != menu_ && !StaysOnWindow(w) && w->parentWidget() == window) MoveTo(w, body, up);
    setWidget(body);
    body->show();
    window->installEventFilter(this);
    Arrange();
    show();
    ShowAgain(shown, focus);
}

void ScrollPage::Hold(const QSize& least) {
    least_ = least;
    if (QWidget* body = Body()) {
        body->setMinimumSize(std::max(0, least.width()), std::max(0, least.height() - MenuLeast() - Below()));
        // At its least now, not once the scroll area next lays it out: the
        // window's own code, run as the window is sized, lays out what it holds.
        body->resize(body->size().expandedTo(body->minimumSize()));
    }
    Arrange();
}

void ScrollPage::GiveBack() {
    QWidget* window = window_;
    window->removeEventFilter(this);
    setObjectName(QString());
    LogDebug("%s has its least again: its controls stand on it", qPrintable(window->objectName()));
    const QPoint down(0, Above());
    QWidget* focus = window->focusWidget();
    std::vector<QWidget*> shown;
    if (QWidget* body = Body()) {
        shown = ShownChildren(body);
        if (layout_) {
            window->setLayout(layout_);
            if (menu_) layout_->setMenuBar(menu_);
        }
        for (QWidget* w : ChildWidgets(body)) MoveTo(w, window, down);
    }
    if (fixed_) {
        window->setFixedSize(least_);
    } else {
        // None set: the layout's own least holds again.
        window->setMinimumSize(layout_ ? QSize(0, 0) : least_);
        window->setMaximumSize(max_);
    }
    hide();
    deleteLater();
    ShowAgain(shown, focus);
    AlignChildren(window);
}

int ScrollPage::Above() const {
    int top = 0;
    for (QWidget* w : ChildWidgets(window_))
        if (qobject_cast<QMenuBar*>(w) && !w->isHidden() && w->y() <= 0) top = std::max(top, w->height());
    return top;
}

// The menu bar's height as the window's layout counts it in the window's
// least: by its font now. Counted by the height it stood at (a smaller
// font's, taken onto the page before the layout sized it again), the least
// came out short of the layout's, the controls went back onto the window at
// a size the layout then grew past the work area, and the page came back:
// a loop of fits.
int ScrollPage::MenuLeast() const {
    if (!menu_ || !layout_ || menu_->isHidden()) return Above();
    const int wide = std::max(layout_->totalMinimumSize().width(), menu_->minimumWidth());
    int high = menu_->heightForWidth(wide);
    if (high < 0) high = menu_->sizeHint().height();
    return std::max(menu_->minimumSizeHint().height(), std::min(high, menu_->maximumHeight()));
}

int ScrollPage::Below() const {
    int bottom = 0;
    for (QWidget* w : ChildWidgets(window_))
        if (StaysOnWindow(w) && !qobject_cast<QMenuBar*>(w) && !w->isHidden()) bottom += w->height();
    return bottom;
}

void ScrollPage::Arrange() {
    if (!window_) return;
    const int top = Above(), width = window_->width();
    if (menu_) menu_->setGeometry(0, 0, width, menu_->height());
    setGeometry(0, top, width, std::max(0, window_->height() - top - Below()));
}

bool ScrollPage::eventFilter(QObject* watched, QEvent* e) {
    if (watched == window_ && e->type() == QEvent::Resize) Arrange();
    return QScrollArea::eventFilter(watched, e);
}

}  // namespace cl

namespace cl {

namespace {

// Watches the box's controls and sets its least width to what they take.
class ControlsHeld : public QObject {
public:
    ControlsHeld(QWidget* box, std::initializer_list<const QWidget*> following, int margin)
        : QObject(box), box_(box), following_(following), margin_(margin) {
        box->installEventFilter(this);
        for (QWidget* w : ChildWidgets(box)) w->installEventFilter(this);
        Hold();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        switch (e->type()) {
            case QEvent::ChildAdded:
                if (watched == box_)
                    if (auto* w = qobject_cast<QWidget*>(static_cast<QChildEvent*>(e)->child())) w->installEventFilter(this);
                [[fallthrough]];
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::ChildRemoved:
                if (watched != box_ || e->type() == QEvent::ChildAdded || e->type() == QEvent::ChildRemoved) Hold();
                break;
            default: break;
        }
        return false;
    }

private:
    void Hold() {
        int right = 0;
        for (QWidget* w : ChildWidgets(box_))
            if (!w->isHidden() && std::find(following_.begin(), following_.end(), w) == following_.end())
                right = std::max(right, w->x() + w->width());
        const int least = right > 0 ? right + FormScaleX(box_, margin_) : 0;
        if (box_->minimumWidth() != least) box_->setMinimumWidth(least);
    }

    QWidget* box_;
    std::vector<const QWidget*> following_;
    int margin_;
};

}  // namespace

void HoldsItsControls(QWidget* box, std::initializer_list<const QWidget*> following, int margin) {
    if (box) new ControlsHeld(box, following, margin);
}

}  // namespace cl

namespace cl {

namespace {

QSize OwnLeast(const QWidget* w) {
    QSize least = w->minimumSize();
    if (w->layout()) least = least.expandedTo(w->minimumSizeHint());
    return least;
}

// Keeps the window's least height at its aligned controls' as they are laid out anew.
class AlignedLeastKept : public QObject {
public:
    explicit AlignedLeastKept(QWidget* window) : QObject(window), window_(window) {
        window->installEventFilter(this);
        for (QWidget* w : ChildWidgets(window)) w->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::ChildAdded && watched == window_)
            if (auto* w = qobject_cast<QWidget*>(static_cast<QChildEvent*>(e)->child())) w->installEventFilter(this);
        if (e->type() == QEvent::LayoutRequest || e->type() == QEvent::Resize || e->type() == QEvent::Show ||
            e->type() == QEvent::Hide)
            Keep();
        return false;
    }

private:
    void Keep() {
        // A page holds the least while it has the controls.
        if (ScrollPage::Of(window_)) return;
        const int least = AlignedLeast(window_).height();
        if (window_->minimumHeight() != least) window_->setMinimumHeight(least);
    }

    QWidget* window_;
};

}  // namespace

QSize AlignedLeast(const QWidget* parent) {
    int high = 0, wide = 0, across = 0, down = 0, filled = 0;
    for (QWidget* w : ChildWidgets(parent)) {
        if (w->isHidden() || qobject_cast<ScrollPage*>(w)) continue;
        const QSize own = OwnLeast(w);
        switch (Align(w)) {
            case alTop:
            case alBottom:
                high += w->height();
                wide = std::max(wide, own.width());
                break;
            case alLeft:
            case alRight:
                across += w->width();
                down = std::max(down, own.height());
                break;
            case alClient:
                filled = own.width();
                down = std::max(down, own.height());
                break;
            default: break;
        }
    }
    const QMargins m = parent->contentsMargins();
    return QSize(std::max(wide, across + filled) + m.left() + m.right(), high + down + m.top() + m.bottom());
}

void KeepsAlignedLeastHeight(QWidget* window) {
    if (window) new AlignedLeastKept(window);
}

}  // namespace cl
