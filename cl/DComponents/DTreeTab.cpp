/*
 * Lets a tree stand in for the tab row of a page control, and searches the controls on its pages
 * for a text. Nodes carry a page index: TreeViewChange turns a chosen node into the current page,
 * and TreeTabChange marks the node of the current page with signals blocked, so the two do not
 * call each other in a loop. Enter in the search field runs DoSearch, which walks the controls
 * with FindControl and hands the hit to MyShowControl, which opens its page and flashes it.
 * Flashing repaints and sleeps on the calling thread, so it holds up the interface until it ends.
 */
#include "DComponents/DTreeTab.h"

#include "DComponents/IButton.h"
#include "DComponents/IContainers.h"
#include "DComponents/IControls.h"
#include "DComponents/IListBox.h"
#include "DComponents/IPageControl.h"
#include "core/log.h"
#include "core/tree_tab.h"
#include "forms/control.h"
#include "forms/layout.h"
#include "forms/linkview.h"
#include "forms/pictures.h"
#include "forms/qtext.h"
#include "forms/wutil.h"

#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTabBar>
#include <QTextEdit>
#include <QTreeWidget>
#include <chrono>
#include <thread>

namespace cl {

namespace {

constexpr int kPageRole = Qt::UserRole;

// A null node gives -1, the same as a node without a page; callers treat negative values as not
// choosable.
int NodeData(const QTreeWidgetItem* node) { return node ? node->data(0, kPageRole).toInt() : -1; }

IPageControl* PageControlOf(const QWidget* sheet) { return qobject_cast<IPageControl*>(TabWidgetOf(sheet)); }

bool TabHidden(const QWidget* sheet) {
    IPageControl* pages = PageControlOf(sheet);
    if (!pages) return false;
    int i = pages->indexOf(const_cast<QWidget*>(sheet));
    // A sheet that is not found in its page control does not count as hidden.
    return i >= 0 && !pages->isTabVisible(i);
}

std::string SheetCaption(const IPageControl* pages, int i) { return StdStr(pages->tabText(i)); }

}  // namespace

DTreeTab::DTreeTab(QTreeWidget* tree, QWidget* panel, IPageControl* pages)
    : QObject(tree), caption_panel(panel), page_control(pages), tree_view(tree) {
    page_control->setUsesScrollButtons(true);  // single-line tabs
    if (page_control->count() > 0) page_control->setCurrentIndex(0);
    TreeTabBuild(page_control, tree_view);
    // TreeTabBuild returns early when there are no visible tabs, and this call still sets the
    // heading in that case. The tree's signal is hooked last, so filling it does not reach
    // TreeViewChange.
    TreeTabChange();
    Hook();
}

// The search field's filter goes with this object (Qt drops a destroyed
// filter), and the field may already be gone.
DTreeTab::~DTreeTab() { Unhook(); }

void DTreeTab::Hook() {
    on_change_ = connect(tree_view, &QTreeWidget::currentItemChanged, this, &DTreeTab::TreeViewChange);
}

void DTreeTab::Unhook() { disconnect(on_change_); }

void DTreeTab::SetSearchFields(QLineEdit* edit, QWidget* box) {
    search_edit = edit;
    search_box = box;
    // The caption is kept because search messages overwrite it; the next key typed in the field
    // puts it back.
    search_box_caption = box ? Caption(box) : "";
    if (edit) {
        edit->clear();
        edit->installEventFilter(this);
    }
    last_search.clear();
    result_index = 0;
}

void DTreeTab::SetSearchMessages(const std::string& format, const std::string& no_match) {
    result_format = format;
    no_match_text = no_match;
}

void DTreeTab::Rebuild() {
    Unhook();
    TreeTabBuild(page_control, tree_view);
    Hook();
}

void DTreeTab::TreeTabBuild(IPageControl* pages, QTreeWidget* tree) {
    std::vector<std::string> captions, visible_captions;
    std::vector<bool> visible;
    for (int i = 0; i < pages->count(); i++) {
        captions.push_back(SheetCaption(pages, i));
        visible.push_back(pages->isTabVisible(i));
        if (visible.back()) visible_captions.push_back(captions.back());
    }
    // An unchanged list of visible captions leaves the tree alone, along with its current node.
    if (visible_captions == page_captions) return;
    page_captions = visible_captions;
    MyForceCreateHandle(tree);
    {
        QSignalBlocker quiet(tree);
        tree->clear();
    }
    LogDebug("Clearing items\n");
    pages->setDocumentMode(true);  // flat buttons for tabs
    QTreeWidgetItem* group = nullptr;
    // Adding items can change the current item, so the tree stays silent until the function ends.
    // The blocker inside TreeTabChange restores this blocked state and does not lift it.
    QSignalBlocker quiet(tree);
    for (const tree_tab_node& n : TreeTabNodes(captions, visible)) {
        // The tree has two levels at most: a node above level 0 goes under the latest level 0
        // node, or to the top if there has been none yet.
        auto* node = n.level == 0 || !group ? new QTreeWidgetItem(tree) : new QTreeWidgetItem(group);
        node->setText(0, QStr(n.text));
        node->setData(0, kPageRole, n.data);
        if (n.level == 0) group = node;
    }
    tree->expandAll();
    TreeTabChange();
}

void DTreeTab::TreeTabChange() {
    UpdatePanel();
    const int active = page_control->currentIndex();
    // Without the blocker, setCurrentItem would come back through TreeViewChange.
    QSignalBlocker quiet(tree_view);
    for (QTreeWidgetItemIterator it(tree_view); *it; ++it)
        if (NodeData(*it) == active) tree_view->setCurrentItem(*it);
}

void DTreeTab::TreeViewChange(QTreeWidgetItem* node, QTreeWidgetItem* previous) {
    const int data = NodeData(node);
    // The previous node is put back silently, so neither the page nor the heading changes. A null
    // node, as when the tree loses its current item, goes on to refresh the heading only.
    if (node && data < 0) {  // such a node cannot be chosen
        QSignalBlocker quiet(tree_view);
        tree_view->setCurrentItem(previous);
        return;
    }
    LogDebug("num pages=%d ind=%d\n", page_control->count(), data);
    if (data >= 0 && data < page_control->count()) page_control->setCurrentIndex(data);
    UpdatePanel();
}

void DTreeTab::UpdatePanel() {
    if (!caption_panel) return;
    // An alignment could move the panel away from the geometry set below.
    SetAlign(caption_panel, alNone);
    QPoint at = page_control->pos();
    // With different parents the two positions are in different coordinates, so the page control's
    // corner is converted by way of the screen.
    if (caption_panel->parentWidget() != page_control->parentWidget() && page_control->parentWidget())
        at = caption_panel->parentWidget()
                 ? caption_panel->parentWidget()->mapFromGlobal(page_control->parentWidget()->mapToGlobal(at))
                 : at;
    caption_panel->setGeometry(at.x(), at.y(), page_control->width(), page_control->tabBar()->height() + 5);
    // The heading takes the place of the tab row, which the tree stands for.
    SetLiesOver(caption_panel, page_control);
    const int i = page_control->currentIndex();
    SetCaption(caption_panel, i >= 0 ? SheetCaption(page_control, i) : "");
    caption_panel->raise();
    caption_panel->repaint();
}

bool DTreeTab::eventFilter(QObject* watched, QEvent* e) {
    if (watched == search_edit && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            DoSearch();
            // The key is consumed, so Enter does not travel on, for example to a dialog's default
            // button.
            return true;
        }
        if (search_box) SetCaption(search_box, search_box_caption);
    }
    return QObject::eventFilter(watched, e);
}

void DTreeTab::DoSearch() {
    const std::string t = search_edit ? StdStr(search_edit->text()) : "";
    // A new text starts at its first match; the same text goes on to the next one.
    if (t != last_search) result_index = 0;
    auto no_match = [this, &t] {
        if (search_box) SetCaption(search_box, no_match_text);
        LogDebug("Preference search finds nothing for [%s]", t.c_str());
    };
    if (t.empty()) return no_match();
    // The first pass only counts. It starts at -1 and each match takes the counter down by one, so
    // three matches leave -4 and total is -1 - (-4) = 3.
    int counter = -1;
    FindControl(page_control, t, counter);
    const int total = -1 - counter;
    if (total <= 0) return no_match();
    // Wraps round after the last match: with 3 matches, the fourth Enter turns index 3 into 0. It
    // also keeps the index in range when there are fewer matches than before.
    result_index %= total;
    // The second pass must walk the controls in the same order as the first, as the counter picks
    // the match by its place in that order.
    counter = result_index;
    if (QWidget* found = FindControl(page_control, t, counter)) {
        if (search_box) {
            SetCaption(search_box, TreeTabResultText(result_format, result_index + 1, total));
            // Painted at once, because the flashing that follows does not return to the event
            // loop.
            search_box->repaint();
        }
        MyShowControl(found);
        LogDebug("Preference search shows result %d of %d", result_index + 1, total);
    }
    last_search = t;
    result_index++;
}

// Walks depth first, testing a control before its children. The counter is shared by reference
// through the whole recursion, so a match in one branch counts for the next.
QWidget* DTreeTab::FindControl(QWidget* control, const std::string& t, int& counter) {
    if (!control) return nullptr;
    // A page whose tab is hidden is left out with everything on it.
    if (qobject_cast<ITabSheet*>(control) && TabHidden(control)) return nullptr;
    if (QWidget* hit = IsMatch2(control, t, counter)) return hit;
    auto child_result = [&](QWidget* child) -> QWidget* {
        QWidget* r = FindControl(child, t, counter);
        return r && counter == 0 ? r : nullptr;
    };
    if (auto* pages = qobject_cast<IPageControl*>(control)) {
        // Pages are taken in tab order; the page control's other child widgets are not searched.
        for (int i = 0; i < pages->count(); i++)
            if (QWidget* r = child_result(pages->widget(i))) return r;
        return nullptr;
    }
    for (QObject* o : control->children())
        if (auto* child = qobject_cast<QWidget*>(o); child && !child->isWindow())
            if (QWidget* r = child_result(child)) return r;
    return nullptr;
}

QWidget* DTreeTab::IsMatch2(QWidget* control, const std::string& t, int& counter) {
    if (CaptionCheck(control, t) && TreeTabCountMatch(counter)) return control;
    if (auto* list = qobject_cast<IListBox*>(control))
        for (int i = 0; i < list->count(); i++)
            if (IsMatchText(StdStr(list->item(i)->text()), t)) {
                // ListFlash reads the row back from Tag, so row 4 is stored as 40. In the second
                // pass the walk stops at the chosen row, which leaves Tag pointing at it.
                list->Tag = i * 10;
                if (TreeTabCountMatch(counter)) return list;
            }
    return nullptr;
}

bool DTreeTab::CaptionCheck(QWidget* control, const std::string& t) const {
    const bool sheet = qobject_cast<ITabSheet*>(control) != nullptr;
    // Sheets skip this test because a page that is not current is not shown, yet its caption
    // should still be found.
    if (!sheet && !Visible(control)) return false;
    // Otherwise the search could find the typed text in its own field or in its own result
    // message.
    if (control == search_edit || control == search_box) return false;
    std::string text;
    if (sheet) {
        IPageControl* pages = PageControlOf(control);
        text = pages ? SheetCaption(pages, pages->indexOf(control)) : Caption(control);
    } else if (qobject_cast<IButton*>(control) || qobject_cast<IStaticText*>(control) ||
               qobject_cast<ILabel*>(control) || qobject_cast<ICheckBox*>(control) ||
               qobject_cast<IGroupBox*>(control) || qobject_cast<IRadioButton*>(control) ||
               qobject_cast<IEdit*>(control) || qobject_cast<IMemo*>(control) ||
               qobject_cast<QTextEdit*>(control) || qobject_cast<QComboBox*>(control)) {
        text = Caption(control);
    } else {
        return false;
    }
    return IsMatchText(text, t);
}

void DTreeTab::ControlMakeVisible(QWidget* control) {
    // Goes up through all the parents, so a control inside nested page controls has the sheet
    // opened at each level. The tree and heading follow only for the page control they belong to.
    for (QWidget* c = control; c; c = c->parentWidget()) {
        auto* sheet = qobject_cast<ITabSheet*>(c);
        if (!sheet) continue;
        IPageControl* pages = PageControlOf(sheet);
        if (!pages) continue;
        pages->SetActivePage(sheet);
        if (pages == page_control) TreeTabChange();
    }
}

void DTreeTab::MyShowControl(QWidget* control) {
    ControlMakeVisible(control);
    FlashControl(control);
    auto* panel = qobject_cast<IPanel*>(caption_panel);
    // A sheet has no case of its own in FlashControl; the heading that shows its caption flashes
    // instead.
    if (!qobject_cast<ITabSheet*>(control) || !panel) return;
    if (panel->BImage) {
        DPicture* own = panel->BImage;
        for (int i = 0; i < 4; i++) {
            panel->BImage = i % 2 == 0 ? ColorSchemeTextAreaImage() : own;
            Pause(panel);
        }
        panel->BImage = own;
    } else {
        const QPalette keep = panel->palette();
        DoAll(panel);
        panel->setPalette(keep);
    }
}

// ---- Flashing.

int& FlashPauseMs() {
    // Returned by reference, so a caller can change the pause for all flashes. At 150, four pauses
    // take about 600 ms; 0 or less leaves out the sleep but not the repainting.
    static int ms = 150;
    return ms;
}

namespace {

void Blink(QWidget* control) {
    for (int i = 0; i < 4; i++) {
        control->setVisible(i % 2 == 0);
        Pause(control);
    }
    // The loop ends on a hidden phase, so the control has to be shown again.
    control->setVisible(true);
}

// The picture flash: the scheme's text-area picture and the control's own,
// twice, ending on its own; without a picture of its own, blink.
template <class T>
bool PictureFlash(QWidget* control, bool blink_without) {
    // A control of another class is left alone, which lets FlashControl try one class after
    // another.
    auto* c = qobject_cast<T*>(control);
    if (!c) return false;
    if (!c->BImage) {
        if (blink_without) Blink(control);
        return true;
    }
    DPicture* own = c->BImage;
    for (int i = 0; i < 4; i++) {
        c->BImage = i % 2 == 0 ? ColorSchemeTextAreaImage() : own;
        Pause(control);
    }
    c->BImage = own;
    return true;
}

void ColourFlash(QWidget* control) {
    const QPalette keep = control->palette();
    // DoOne may switch the background filling on, so it is saved along with the palette.
    const bool fill = control->autoFillBackground();
    DoAll(control);
    control->setPalette(keep);
    control->setAutoFillBackground(fill);
}

void ListFlash(IListBox* list) {
    const int k = list->Tag / 10;
    auto show = [list, k](int phase) {
        // The tens of Tag hold the row and the units the phase: row 4 runs through 41, 42, 41, 42
        // and ends at 40. Only that row is repainted, and nothing is if the row no longer exists.
        list->Tag = 10 * k + phase;
        if (QListWidgetItem* item = list->item(k)) list->viewport()->repaint(list->visualItemRect(item));
    };
    for (int phase : {1, 2, 1, 2}) {
        show(phase);
        if (FlashPauseMs() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(FlashPauseMs()));
    }
    show(0);
}

}  // namespace

void FlashControl(QWidget* control) {
    if (!control) return;
    PictureFlash<ICheckBox>(control, true);
    if (auto* g = qobject_cast<IGroupBox*>(control)) {
        // Without a picture a group box changes colour; blinking would hide its children with it.
        if (g->BImage) PictureFlash<IGroupBox>(control, false);
        else ColourFlash(control);
    }
    PictureFlash<IRadioButton>(control, true);
    PictureFlash<IStaticText>(control, true);
    if (qobject_cast<ILabel*>(control) || qobject_cast<IPanel*>(control)) Blink(control);
    PictureFlash<IButton>(control, true);
    if (qobject_cast<ZRichEdit*>(control)) Blink(control);
    if (qobject_cast<IEdit*>(control) || qobject_cast<IMemo*>(control) || qobject_cast<QComboBox*>(control))
        ColourFlash(control);
    if (auto* list = qobject_cast<IListBox*>(control)) ListFlash(list);
}

void DoAll(QWidget* control) {
    // Leaves the second colour in place, so the caller has to save the palette before and restore
    // it after.
    for (int phase : {0, 1, 0, 1}) DoOne(control, phase);
}

void DoOne(QWidget* control, int phase) {
    const QColor colour = phase == 0 ? QColor(255, 0, 0) : QColor(0, 128, 0);
    QPalette p = control->palette();
    if (qobject_cast<ICheckBox*>(control) || qobject_cast<IRadioButton*>(control) ||
        qobject_cast<IStaticText*>(control) || qobject_cast<ILabel*>(control) || qobject_cast<IButton*>(control)) {
        p.setColor(QPalette::WindowText, colour);
        p.setColor(QPalette::ButtonText, colour);
        control->setPalette(p);
    } else if (qobject_cast<IGroupBox*>(control) || qobject_cast<IPanel*>(control)) {
        p.setColor(QPalette::Window, colour);
        control->setPalette(p);
        // A child widget does not normally paint its Window colour unless this is on.
        control->setAutoFillBackground(true);
    } else if (qobject_cast<IEdit*>(control) || qobject_cast<IMemo*>(control) || qobject_cast<QComboBox*>(control)) {
        p.setColor(QPalette::Base, colour);
        p.setColor(QPalette::Button, colour);
        control->setPalette(p);
    }
    Pause(control);
}

void Pause(QWidget* control) {
    if (qobject_cast<ILabel*>(control) || qobject_cast<ZRichEdit*>(control)) Sleep(control, 0);
    // The repaint has to be immediate: during the sleep below no paint events are handled, so a
    // queued one would not show this phase.
    if (!qobject_cast<ZRichEdit*>(control)) ComponentInvalidateAndUpdate(control);
    if (FlashPauseMs() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(FlashPauseMs()));
}

// Does not wait: it repaints the part of the parent that lies under the control. A control without
// a parent is skipped.
void Sleep(QWidget* control, int inset) {
    QWidget* parent = control->parentWidget();
    if (!parent) return;
    const QRect g = control->geometry();
    // The second point is inclusive, so with inset 0 a control at 10 with width 50 covers 10 to
    // 60, one pixel past its edge.
    parent->repaint(QRect(QPoint(g.left() + inset, g.top() + inset),
                          QPoint(g.left() + g.width() - 2 * inset, g.top() + g.height() - 2 * inset)));
}

}  // namespace cl
