#include "ui/main/UGroupsTab.h"

#include "core/groups_tab.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/ugroups_tab.h"
#include "forms/appearance.h"
#include "forms/layout.h"
#include "forms/ownerdraw.h"
#include "forms/popup.h"
#include "forms/qtext.h"
#include "forms/user_action.h"
#include "forms/status.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/main/TabHeaderList.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace cl::ui {

UGroupsTabView::UGroupsTabView(TMain_MenuForm* form) : QObject(form), form_(form) {
    ITabSheet* tab = form->UserGroupsTab;
    const tab_header_list parts = MakeTabHeaderList(
        tab, "UGroup", "ugroup_list",
        {{"Receive", 52, 52, 52}, {"Name", 150, 65, 10000}, {"Can Send", 60, 60, 10000}, {"Type", 80, 36, 10000}});
    UGroupHeaderPanel = parts.panel;
    UGroupHeaderControl = parts.control;
    UGroupHeaderArrows = parts.arrows;
    ugroup_list = parts.list;
    ugroup_list->HideSelection = true;
    ugroup_list->OnDrawItem = [this](QPainter& c, int row, const QRect& r, bool sel) {
        ugroup_listDrawItem(c, row, r, sel);
    };
    ugroup_list->installEventFilter(this);
    ugroup_list->viewport()->installEventFilter(this);
    // After the list's own press handling, so the row under the mouse is the selected one.
    connect(ugroup_list, &QAbstractItemView::doubleClicked, this, [this] { ugroup_listDblClick(); });
    tab->installEventFilter(this);
    Layout();
    UGroupHeader = new DHeader(UGroupHeaderPanel, UGroupHeaderArrows, UGroupHeaderControl, 2);
    UGroupHeader->setParent(this);
    UGroupHeader->OnWidthsChanged = [this] { UGroupHeaderChanged(); };

    TMain_Menu::ugroups_tab_hooks& h = TMain_Menu::UGroupsTabHooks();
    h.insert_row = [this](int row) { ugroup_list->insertItem(row, QStringLiteral("u")); };
    h.delete_row = [this](int row) { delete ugroup_list->takeItem(row); };
    h.clear_rows = [this] { ugroup_list->clear(); };
    h.selected_row = [this] { return ugroup_list->currentRow(); };
    h.select_row = [this](int row) {
        ugroup_list->setCurrentRow(row);
        if (row < 0) ugroup_list->clearSelection();
    };
    h.repaint = [this] { ugroup_list->viewport()->update(); };
    h.status_text = [this](const std::string& text) { StatusText(form_->status, text); };
    h.post = [this](const std::string& args) {
        TMain::Post(args, form_->status, TMain_Menu::UGroupsChangeCallback, form_);
    };
    h.open_window = [](const ugroup& g) {
        if (TMainForm* m = Main()) m->OpenUGroupWindow(g.hid, g.ugid, g.name);
    };
    h.open_details = [](int hid, int ugid, const std::string& name, int flag) {
        TMain::OpenUGroupDetailsWindow(hid, ugid, name, flag);
    };
    // The subscriptions' reload ends by repainting this list too.
    TMain_Menu::GroupsTabHooks().repaint_ugroups = [this] { ugroup_list->viewport()->update(); };
}

UGroupsTabView::~UGroupsTabView() {
    ugroup_list->removeEventFilter(this);
    ugroup_list->viewport()->removeEventFilter(this);
    TMain_Menu::UGroupsTabHooks() = {};
    TMain_Menu::GroupsTabHooks().repaint_ugroups = nullptr;
}

void UGroupsTabView::Layout() {
    TMain_MenuForm* f = form_;
    const int buttons =
        LayoutTabButtons(f->UserGroupsTab, {f->FindUGroupButton, f->CreateUGroupButton, f->RefreshUGroupButton});
    LayoutTabHeaderList(f->UserGroupsTab, {UGroupHeaderPanel, UGroupHeaderControl, UGroupHeaderArrows, ugroup_list},
                        buttons + 4);
}

void UGroupsTabView::UserGroupsTabShow() {
    if (!UGroupHeader->Init()) return;
    ITabSheet* tab = form_->UserGroupsTab;
    tab->setUpdatesEnabled(false);
    SetUGroupHeadersTypes();
    UGroupHeader->FixWidth2();
    tab->setUpdatesEnabled(true);
    tab->update();
}

void UGroupsTabView::SetUGroupHeadersTypes() {
    const QFontMetrics metrics(ugroup_list->font());
    auto width = [&metrics](const std::string& text) { return metrics.horizontalAdvance(QStr(text)); };
    UGroupHeader->SetHeaderType(0, 1);
    UGroupHeader->SetHeaderType(2, 1);
    UGroupHeader->SetHeaderType(3, std::max(width(alang_get("Public")), width(alang_get("Personal"))) + 10);
}

void UGroupsTabView::UGroupHeaderChanged() {
    LogDebug("Group Headers Changed");
    ugroup_list->viewport()->update();
}

void UGroupsTabView::ugroup_listDrawItem(QPainter& canvas, int row, const QRect& rect, bool selected) {
    if (!TMain_Menu::ListsDrawEnabled()) {
        LogDebug("repainting disabled(%d)", row);
        return;
    }
    LogDebug("repainting enabled(%d)\n", row);
    ListBoxColorFix(canvas, selected, ugroup_list, rect);
    const std::vector<ugroup>& groups = TMain_Menu::UGroups();
    if (row < 0 || row >= static_cast<int>(groups.size())) return;
    const ugroup& g = groups[static_cast<std::size_t>(row)];
    const std::vector<std::string> texts = TMain_Menu::UGroupRowTexts(g);
    const int columns = static_cast<int>(UGroupHeaderControl->Sections.size());
    for (int c = 0; c < columns; c++) {
        const int left = c == 0 ? 0 : UGroupHeader->GetColumnEnd(c - 1);
        const int right = UGroupHeader->GetColumnEnd(c);
        if (left < 0 || right < 0) continue;
        if (c == 0) {
            const int top = rect.top() + rect.height() / 2 - 5;
            MyCheckboxDraw(canvas, rect.left() + left + 2, top, rect.left() + left + 13, top + 11, g.receive != 0,
                           g.can_change_receive != 0, true);
            continue;
        }
        if (c >= static_cast<int>(texts.size())) break;
        const std::string shown =
            MakeTextWidth(QFontMetrics(canvas.font()), texts[static_cast<std::size_t>(c)], right - left - 10);
        canvas.drawText(QRect(rect.left() + left, rect.top(), std::max(0, right - left), rect.height()),
                        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QStr(shown));
    }
}

void UGroupsTabView::ugroup_listMouseDown(Qt::MouseButton button, int x, int y) {
    if (button == Qt::LeftButton) {
        TMain_Menu::UGroupListLeftClick(ugroup_list->ItemAtPos(QPoint(x, y), true), x);
        return;
    }
    if (button != Qt::RightButton) return;
    ugroup_list->setFocus();
    const int row = ugroup_list->ItemAtPos(QPoint(x, y), true);
    const std::vector<TMain_Menu::ugroup_popup_entry> entries = TMain_Menu::UGroupPopupEntries(row);
    if (entries.empty()) return;
    ugroup_list->setCurrentRow(row);
    PopupClear();
    for (const TMain_Menu::ugroup_popup_entry& e : entries) {
        ClickHandler handler;
        switch (e.action) {
            case TMain_Menu::ugroup_popup_entry::kSendMessage:
                handler = [](MMenuItem*) { TMain_Menu::UGroupSendMessage(); };
                break;
            case TMain_Menu::ugroup_popup_entry::kDetails:
                handler = [](MMenuItem*) { TMain_Menu::UGroupDetails(); };
                break;
            case TMain_Menu::ugroup_popup_entry::kRemove:
                handler = [](MMenuItem*) { TMain_Menu::UGroupRemove(); };
                break;
        }
        PopupAddOption(e.caption, handler);
    }
    PopupShow(ugroup_list, x, y);
}

void UGroupsTabView::ugroup_listDblClick() { TMain_Menu::UGroupClicked(); }

bool UGroupsTabView::ugroup_listKey(int key) {
    if (key == 46) LogDebug("ugroup list key down %d", key);
    if (key != 46 && key != 8) return false;
    TMain_Menu::DeleteSelectedUGroup();
    return true;
}

bool UGroupsTabView::eventFilter(QObject* watched, QEvent* e) {
    if (watched == form_->UserGroupsTab) {
        if (e->type() == QEvent::Resize) Layout();
        if (e->type() == QEvent::Show) {
            Layout();  // its size may have come while it was hidden
            UserGroupsTabShow();
        }
        return false;
    }
    if (watched == ugroup_list->viewport()) {
        if (e->type() == QEvent::MouseButtonPress) {
            auto* me = static_cast<QMouseEvent*>(e);
            const QPoint at = me->position().toPoint();
            ugroup_listMouseDown(me->button(), at.x(), at.y());
            // The right button's selection is the pop-up's; the list's own would move the current row.
            return me->button() == Qt::RightButton;
        }
        return false;
    }
    if (watched == ugroup_list && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Delete) return ugroup_listKey(46);
        if (key == Qt::Key_Backspace) return ugroup_listKey(8);
    }
    return false;
}

}  // namespace cl::ui
