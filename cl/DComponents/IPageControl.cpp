/*
 * Runs a tabbed page control that can also serve as a docking site for forms, with a splitter,
 * owner-drawn tabs and a close button. A dragged form passes through DockOver for the drop frame
 * and DockDrop for the tab, the edge and the entry in DockedForms; UnDock reverses this. Menu
 * merging is put off to a short timer, so that it runs after a page change has finished. The list
 * and the tabs must stay in the same order, because the current tab index is used to look up the
 * docked form. The control's alignment is state as well: filling its owner means that no edge has
 * been chosen yet.
 */
#include "DComponents/IPageControl.h"

#include "core/log.h"
#include "core/trace.h"
#include "forms/form.h"
#include "forms/placement.h"
#include "forms/qtext.h"
#include "forms/wutil.h"

#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QStyleOptionTab>
#include <QTabBar>
#include <algorithm>

namespace cl {

namespace {

// Feeds SplitTabCaption; a page of any other class counts as 0 and gets a wholly normal caption.
int PageTag(const QWidget* page) {
    if (auto* sheet = qobject_cast<const ITabSheet*>(page)) return sheet->Tag;
    if (auto* form = qobject_cast<const TForm*>(page)) return form->Tag;
    return 0;
}

// The close button on the tabs: the caption close glyph, pushed while held.
class CloseGlyph : public QWidget {
public:
    CloseGlyph(IPageControl* pages) : QWidget(pages), pages_(pages) {
        setObjectName("CloseBox");
        setGeometry(pages->width() - 12, 2, 10, 10);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The pushed state lives in the page control, so CloseButtonClick can reset it as well.
        const bool pushed = pages_->ClosePressed;
        DrawButtonFrame(p, QRect(0, 0, 10, 10), pushed, false, QColorOf(clBtnFace, this));
        p.setPen(QColorOf(clBtnText, this));
        const int o = pushed ? 1 : 0;
        p.drawLine(2 + o, 2 + o, 6 + o, 6 + o);
        p.drawLine(6 + o, 2 + o, 2 + o, 6 + o);
    }
    void mousePressEvent(QMouseEvent*) override {
        pages_->ClosePressed = true;
        update();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        pages_->ClosePressed = false;
        update();
        // Releasing outside the glyph cancels the click.
        if (rect().contains(e->position().toPoint())) pages_->CloseButtonClick();
    }

private:
    IPageControl* pages_;
};

}  // namespace

// ---- TSplitter

TSplitter::TSplitter(QWidget* parent) : QWidget(parent) { resize(3, 3); }

// The last match before the splitter in the parent's child order wins: a visible sibling with the
// same alignment. SetDockPosition relies on this when it raises the splitter, which moves it
// behind the page control in that order.
QWidget* TSplitter::Sized() const {
    QWidget* sized = nullptr;
    if (!parentWidget()) return nullptr;
    for (QObject* o : parentWidget()->children()) {
        if (o == this) break;
        auto* w = qobject_cast<QWidget*>(o);
        if (w && !w->isWindow() && w->isVisibleTo(parentWidget()) && Align(w) == Align(this)) sized = w;
    }
    return sized;
}

void TSplitter::mousePressEvent(QMouseEvent* e) {
    QWidget* sized = Sized();
    if (!sized) return;
    // Global coordinates, because the splitter itself moves during the drag and its local ones
    // would shift with it.
    press_ = e->globalPosition().toPoint();
    const TAlign a = Align(this);
    start_size_ = (a == alTop || a == alBottom) ? sized->height() : sized->width();
}

void TSplitter::mouseMoveEvent(QMouseEvent* e) {
    QWidget* sized = Sized();
    if (!sized || start_size_ < 0) return;
    const QPoint d = e->globalPosition().toPoint() - press_;
    const TAlign a = Align(this);
    // At the bottom or right edge the control grows as the mouse moves up or left: a height of 200
    // with the mouse 40 higher gives 240. The size never drops below 30.
    const int size = std::max(30, start_size_ + (a == alTop ? d.y() : a == alBottom ? -d.y() : a == alLeft ? d.x() : -d.x()));
    if (a == alTop || a == alBottom)
        sized->resize(sized->width(), size);
    else
        sized->resize(size, sized->height());
    // Lets the siblings, the splitter included, take up their new places.
    AlignChildren(parentWidget());
}

void TSplitter::mouseReleaseEvent(QMouseEvent* e) {
    // The last stretch of the drag is applied before -1 marks the drag as over.
    mouseMoveEvent(e);
    start_size_ = -1;
}

// ---- Tab captions

TabCaptionParts SplitTabCaption(const std::string& caption, int tag) {
    // A negative tag makes the whole caption bold, 0 none of it, and a positive one makes it bold
    // from that byte on, counted from 1. "Chat 5" with tag 5 splits into "Chat" and " 5", whose
    // leading space is then dropped. A tag past the end is cut back to the last byte.
    if (tag < 0) return {"", caption};
    if (tag == 0) return {caption, ""};
    const size_t n = std::min<size_t>(static_cast<size_t>(tag), caption.size());
    std::string bold = caption.substr(n - 1);
    bold.erase(0, bold.find_first_not_of(' ') == std::string::npos ? bold.size() : bold.find_first_not_of(' '));
    return {caption.substr(0, n - 1), bold};
}

// ---- IPageControl

IPageControl::IPageControl(QWidget* parent) : SeamControl(parent) {
    // Qt wants the tab bar replaced before any tab is added. The style draws the tab's shape
    // first, then DDrawTab puts colour and caption on top.
    setTabBar(new OwnerDrawnTabs(this, [this](QPainter& p, int i, int visible, const QRect& r) {
        QStyleOptionTab tab;
        tab.initFrom(tabBar());
        tab.rect = r;
        tab.shape = tabBar()->shape();
        if (i == currentIndex()) tab.state |= QStyle::State_Selected;
        tabBar()->style()->drawControl(QStyle::CE_TabBarTabShape, &tab, &p, tabBar());
        DDrawTab(p, visible, r, i == currentIndex());
    }));
    // Ctrl+Tab and Ctrl+Shift+Tab turn the pages wherever the focus is on
    // them (Qt leaves them to a focused combo box, which eats them).
    auto turn = [this](int step) {
        // Adding count() keeps the remainder from going negative: one step back from page 0 of 3
        // gives 2. The test before it avoids a division by zero.
        if (count() > 0) setCurrentIndex((currentIndex() + step + count()) % count());
    };
    auto* next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(next, &QShortcut::activated, this, [turn] { turn(1); });
    // Qt reports Tab with Shift held as Key_Backtab, so Key_Tab would not match here.
    auto* back = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), this, nullptr, nullptr,
                               Qt::WidgetWithChildrenShortcut);
    connect(back, &QShortcut::activated, this, [turn] { turn(-1); });
}

IPageControl::~IPageControl() {
    // The docked forms are not ours: they leave with their own windows. Taking
    // their tabs out changes the current page, whose handler must find no timer.
    delete DockTimer;
    DockTimer = nullptr;
    delete CloseBox;
    CloseBox = nullptr;
    for (QWidget* form : DockedForms) {
        int i = indexOf(form);
        if (i >= 0) removeTab(i);
        // A form left as a child would be deleted together with this control.
        form->setParent(nullptr, Qt::Dialog);
    }
}

void IPageControl::AddPage(ITabSheet* page) {
    CL_FN_HERE();
    addTab(page, page->windowTitle());
}

ITabSheet* IPageControl::ActivePage() const { return qobject_cast<ITabSheet*>(currentWidget()); }

void IPageControl::SetActivePage(ITabSheet* page) {
    CL_FN_HERE();
    setCurrentWidget(page);
}

void IPageControl::SetBColor(TColor c) {
    tab_colour_ = c;
    // A tab colour of clBtnFace stands for no fill in DDrawTab.
    CheckOwnerDraw();
    tabBar()->update();
}

void IPageControl::SetDockingControl(QWidget* splitter) {
    CL_FN_HERE();
    Docking = true;
    Splitter = splitter;
    SetAlign(this, alClient);
    if (Splitter) {
        Splitter->show();
        Splitter->hide();
    }
    if (!DockTimer) {
        // A page change brings the menus into line once it has finished.
        connect(this, &QTabWidget::currentChanged, this, [this] { DockCheckSoon(); });
        // The timer also marks the signal as connected, so a second call does not connect it
        // twice. DockMenuCheck stops the timer itself, which gives one check per start.
        DockTimer = new QTimer(this);
        DockTimer->setInterval(1);
        connect(DockTimer, &QTimer::timeout, this, [this] { DockMenuCheck(); });
    }
}

void IPageControl::SetDockPosition(TAlign align) {
    CL_FN_HERE();
    QWidget* owner = window();
    const bool owner_is_form = qobject_cast<TForm*>(owner) != nullptr;
    const QSize owner_size = owner->size();
    // The size first, while the alignment is still the old one, so that the
    // size handler does not take the filling size as the docked one.
    const bool vertical = align == alTop || align == alBottom;
    const bool side = align == alLeft || align == alRight;
    if (vertical) resize(width(), DockHeight);
    if (side) resize(DockWidth, height());
    SetAlign(this, align);
    if ((vertical || side) && Splitter) {
        // The splitter comes after the control in its edge's order: just
        // below, above, right or left of it.
        Splitter->raise();
        Splitter->show();
        // Sized() finds the control to resize by equal alignment, so the splitter must take the
        // same one.
        SetAlign(Splitter, align);
    }
    // Docking at an edge must not change the size of the owning form.
    if (owner_is_form && owner->size() != owner_size) AskClientSize(owner, owner_size);
}

// Picks the edge nearest to the point and cuts dock_rect to that half. Without apply it is a
// preview and works only on an empty site; with apply it expects the dropped form as the sole page
// and the control still filling its owner. Otherwise the present alignment stands.
TAlign IPageControl::GetDockPosition(QRect& dock_rect, int x, int y, bool apply) {
    CL_FN_HERE();
    setMinimumSize(50, 50);
    if (!apply && count() > 0) return Align(this);
    if (apply && (count() > 1 || Align(this) != alClient)) return Align(this);
    const int w = width(), h = height();
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    // Distances to the nearer edge in each direction. In 400 by 300, the point 50, 100 gives dx 50
    // and dy 100, so the left half is taken. A tie goes to left or right.
    const int dy = std::min(y, h - y), dx = std::min(x, w - x);
    TAlign edge;
    if (dx > dy) {
        if (y > h / 2) {
            edge = alBottom;
            dock_rect.setTop(origin.y() + h / 2);
        } else {
            edge = alTop;
            dock_rect.setBottom(origin.y() + h / 2);
        }
    } else if (x > w / 2) {
        edge = alRight;
        dock_rect.setLeft(origin.x() + w / 2);
    } else {
        edge = alLeft;
        dock_rect.setRight(origin.x() + w / 2);
    }
    if (apply) SetDockPosition(edge);
    return edge;
}

bool IPageControl::DockOver(QWidget* control, int x, int y, QRect& dock_rect) {
    dock_rect = QRect(mapToGlobal(QPoint(0, 0)), size());
    if (OnCanDock && !OnCanDock(control)) {
        // No drop frame.
        dock_rect.setLeft(-1);
        dock_rect.setRight(-10);
        return false;
    }
    // Once there are pages, a drop only adds a tab, so the frame stays the whole control.
    if (count() == 0) GetDockPosition(dock_rect, x, y, false);
    return true;
}

void IPageControl::DockDrop(QWidget* control, int x, int y) {
    CL_FN_HERE();
    auto* form = qobject_cast<TForm*>(control);
    if (!form || !Docking || IsDocked(form)) return;
    // The tab comes before GetDockPosition, which accepts a count of one when applying, and DockDo
    // comes last, so OnFormDock finds the form in its final place.
    addTab(form, form->windowTitle());
    form->show();
    QRect frame = QRect(mapToGlobal(QPoint(0, 0)), size());
    GetDockPosition(frame, x, y, true);
    DockDo(form);
}

void IPageControl::UnDock(QWidget* form) {
    CL_FN_HERE();
    const int i = indexOf(form);
    if (i >= 0) {
        // removeTab does not delete the page; the new parent and flag make the form a window of
        // its own again.
        removeTab(i);
        form->setParent(nullptr, Qt::Dialog);
    }
    if (IsDocked(form)) UndockDo(form);
}

void IPageControl::ShowCloseBox() {
    // An empty site lies behind its owner's other pages, which leave the
    // strip beside their tabs unpainted: its close button would show there.
    if (CloseBox) CloseBox->setVisible(!DockedForms.isEmpty());
}

void IPageControl::DockDo(QWidget* form) {
    // Appended just as addTab appends the tab, which keeps list index and tab index equal.
    DockedForms.append(form);
    ShowCloseBox();
    // A docked form freed without being undocked leaves no stale entry.
    connect(form, &QObject::destroyed, this, [this, form] {
        // By now the form is being destroyed, so its pointer is only compared, never followed.
        if (DockedForms.removeAll(form) > 0) DockCheckSoon();
        ShowCloseBox();
    });
    DockCheckSoon();
    if (OnFormDock) OnFormDock(form);
}

void IPageControl::UndockDo(QWidget* form) {
    // Otherwise deleting the form later would still reach this control's handler.
    disconnect(form, &QObject::destroyed, this, nullptr);
    // Must happen here: DockMenuCheck goes through DockedForms only and would miss the form once
    // it is off the list.
    DockMenuUnMerge(form);
    DockedForms.removeOne(form);
    ShowCloseBox();
    DockCheckSoon();
    if (OnFormUnDock) OnFormUnDock(form);
}

void IPageControl::SetActiveDockedForm(QWidget* form) {
    if (IsDocked(form)) setCurrentWidget(form);
}

void IPageControl::DockedFormClosed(QWidget* form) {
    CL_FN_HERE();
    // UnDock takes out one entry at a time, so this repeats until the list no longer holds the
    // form.
    while (IsDocked(form)) {
        UnDock(form);
        WindowPlace::Of(form)->Put(QPoint(-1000, 0), form->size());
    }
}

void IPageControl::DockMenuCheck() {
    CL_FN_HERE();
    if (DockTimer) DockTimer->stop();
    const int a = currentIndex();
    // The other forms' menus are taken out before the current one's goes in, so that two are not
    // merged at once.
    for (int i = 0; i < DockedForms.size(); i++)
        if (i != a) DockMenuUnMerge(DockedForms[i]);
    if (a >= 0 && a < DockedForms.size()) DockMenuMerge(DockedForms[a]);
    if (DockedForms.isEmpty()) {
        if (Splitter) Splitter->hide();
        // Filling the owner again lets the next drop choose an edge, since GetDockPosition applies
        // one only from alClient.
        SetAlign(this, alClient);
    }
}

void IPageControl::SetCloseButton(bool on) {
    // Without this a repeated true would create a second glyph and lose track of the first.
    if (on == CloseButton) return;
    CloseButton = on;
    if (on) {
        CloseBox = new CloseGlyph(this);
        CloseBox->raise();
        ShowCloseBox();
    } else {
        delete CloseBox;
        CloseBox = nullptr;
    }
}

void IPageControl::CloseButtonClick() {
    CL_FN_HERE();
    ClosePressed = false;
    const int a = currentIndex();
    if (a >= 0 && a < DockedForms.size()) {
        QWidget* form = DockedForms[a];
        // A form that refuses to close stays docked.
        if (form->close()) DockedFormClosed(form);
    }
    // Undocking runs owner callbacks, which may have switched the button off meanwhile.
    if (CloseBox) CloseBox->update();
}

void IPageControl::DDrawTab(QPainter& p, int visible_index, const QRect& r, bool) {
    QWidget* page = nullptr;
    // The index counts visible tabs only, and hidden ones do not advance seen. With tab 1 of 0 to
    // 2 hidden, visible index 1 finds tab 2.
    for (int i = 0, seen = 0; i < count() && !page; i++)
        if (tabBar()->isTabVisible(i) && seen++ == visible_index) page = widget(i);
    if (!page) return;
    // The 2 pixels left free at the top and sides keep the tab's frame visible.
    if (tab_colour_ != clBtnFace) p.fillRect(r.adjusted(2, 2, -2, 0), QColorOf(tab_colour_, this));
    const std::string caption = StdStr(tabText(indexOf(page)));
    const TabCaptionParts parts = SplitTabCaption(caption, PageTag(page));
    QFont normal = tabBar()->font(), bold = normal;
    bold.setBold(true);
    p.setPen(tabBar()->palette().color(QPalette::WindowText));
    const int flags = Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
    if (parts.bold.empty()) {
        p.setFont(normal);
        p.drawText(r, Qt::AlignHCenter | flags, QStr(parts.normal));
        return;
    }
    const QString n = QStr(parts.normal), b = QStr(parts.bold);
    const int w1 = QFontMetrics(normal).horizontalAdvance(n), w2 = QFontMetrics(bold).horizontalAdvance(b);
    // QRect's right() is the last pixel inside, hence the + 1. For a tab from 0 to 99 with widths
    // 30 and 10, the centre is 50, the normal part starts at 30 and the bold at 60.
    const int x = (r.left() + r.right() + 1) / 2 - (w1 + w2) / 2;
    p.setFont(normal);
    p.drawText(QRect(x, r.top(), w1, r.height()), Qt::AlignLeft | flags, n);
    p.setFont(bold);
    // drawText clips to its rectangle, so 2 spare pixels leave room for bold glyphs that reach
    // past their measured width.
    p.drawText(QRect(x + w1, r.top(), w2 + 2, r.height()), Qt::AlignLeft | flags, b);
}

void IPageControl::resizeEvent(QResizeEvent* e) {
    SeamControl::resizeEvent(e);
    const TAlign a = Align(this);
    // Only sizes at an edge are remembered, for SetDockPosition to use at the next docking; the
    // size while filling the owner is not.
    if (a == alTop || a == alBottom) DockHeight = height();
    if (a == alLeft || a == alRight) DockWidth = width();
    if (CloseBox) CloseBox->move(width() - 12, 2);
}

void IPageControl::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    if (!EraseWithPicture(this, BImage, FormAligned, p, 0, 0, TColorOf(palette().color(QPalette::Window)))) {
        // A widget takes one active painter at a time, so this one must end before the base class
        // paints.
        p.end();
        SeamControl::paintEvent(e);
    }
}

}  // namespace cl
