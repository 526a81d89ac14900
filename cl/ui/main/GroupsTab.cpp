/*
 * Runs the tab that lists the user's discussion groups and chat rooms: column headers, owner-drawn
 * rows, mouse, keys and the right-click menu. The group data and the actions on it live in the
 * TMain_Menu functions; the list widget holds only placeholder items, and each paint looks up the
 * group behind the row. The constructor connects both directions, with event filters that bring
 * user input to the handlers here and hooks through which the group code changes the rows,
 * captions and status text. Those hooks point at this view, so the destructor takes them away
 * again.
 */
#include "ui/main/GroupsTab.h"

#include "core/groups_tab.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/shell_pages.h"
#include "core/message_list.h"
#include "core/message_view.h"
#include "core/prefs.h"
#include "core/times.h"
#include "core/trace.h"
#include "forms/appearance.h"
#include "forms/layout.h"
#include "forms/ownerdraw.h"
#include "forms/popup.h"
#include "forms/qtext.h"
#include "forms/status.h"
#include "net/MivraConsManager.h"
#include "ui/discussions/MivraComposeMessage.h"
#include "ui/groups/MivraCreateGroup.h"
#include "ui/groups/MivraGroupMembers.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/main/TabHeaderList.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace cl::ui {

namespace {

void GroupModifyClick(const group& g) { TMain::ModifyGroupWindow(g.hid, g.gid, g.is_chat); }
void GroupMembersClick(const group& g) { TMain::NewMembersWindow(g.hid, g.gid, g.title, g.is_chat); }
// Only a news address reaches the news reader.
void GroupExternalClick(const group& g) {
    if (!g.group_ref.empty()) TMain::ShowNewsGroup(g.group_ref);
}

}  // namespace

GroupsTabView::GroupsTabView(TMain_MenuForm* form) : QObject(form), form_(form) {
    ITabSheet* tab = form->GroupsTab;
    // The order of these columns is fixed: drawing, width setup and text building all address them
    // by number, from 0 for Email to 7 for Group Type.
    const tab_header_list parts =
        MakeTabHeaderList(tab, "Group", "group_list",
                          {{"Email", 37, 37, 37},
                           {"Instant Message", 95, 37, 95},
                           {"Description", 190, 65, 10000},
                           {"Items", 37, 37, 10000},
                           {"New", 34, 34, 10000},
                           {"Users", 39, 39, 10000},
                           {"Last Message Time", 110, 110, 10000},
                           {"Group Type", 80, 36, 10000}});
    GroupHeaderPanel = parts.panel;
    GroupHeaderControl = parts.control;
    GroupHeaderArrows = parts.arrows;
    group_list = parts.list;
    GroupHeaderControl->setToolTip(
        QStr(alang_get("Click on the email/instant message checkbox next to any discussion groups to be "
                       "automatically sent email/instant messages when new messages are posted to it")));
    GroupHeaderControl->OnSectionTrack = [](int, int&, TSectionTrackState state) {
        LogDebug("Section track");
        if (state == tsTrackEnd) LogDebug("Section track end");
    };
    group_list->OnDrawItem = [this](QPainter& c, int row, const QRect& r, bool sel) {
        group_listDrawItem(c, row, r, sel);
    };
    // Qt sends key presses to the list itself but mouse presses to its viewport, so both need the
    // filter.
    group_list->installEventFilter(this);
    group_list->viewport()->installEventFilter(this);
    // After the list's own press handling, so the row under the mouse is the selected one.
    connect(group_list, &QAbstractItemView::doubleClicked, this, [this] { group_listDblClick(); });
    // The tab is watched for Resize and Show, which lay the controls out again.
    tab->installEventFilter(this);
    Layout();
    GroupHeader = new DHeader(GroupHeaderPanel, GroupHeaderArrows, GroupHeaderControl, 3);
    // As a child of this view the header object is deleted along with it.
    GroupHeader->setParent(this);
    GroupHeader->SetReduceInd(2);
    GroupHeader->OnWidthsChanged = [this] { GroupHeaderChanged(); };

    TMain_Menu::groups_tab_hooks& h = TMain_Menu::GroupsTabHooks();
    // The item's text is only a placeholder; what the user sees is painted by group_listDrawItem.
    h.insert_row = [this](int row) { group_list->insertItem(row, QStringLiteral("g")); };
    // takeItem passes ownership to the caller, so the item must be deleted here; for a row that
    // does not exist it returns null and nothing happens.
    h.delete_row = [this](int row) { delete group_list->takeItem(row); };
    h.clear_rows = [this] { group_list->clear(); };
    h.selected_row = [this] { return group_list->currentRow(); };
    h.select_row = [this](int row) {
        group_list->setCurrentRow(row);
        // A negative row stands for no selection, and clearing removes any highlight that is left.
        if (row < 0) group_list->clearSelection();
    };
    h.repaint_groups = [this] { group_list->viewport()->update(); };
    h.set_captions = [this](const TMain_Menu::tab_captions& c, bool repaint) {
        IPageControl* tabs = form_->Tabs;
        form_->GroupsTab->Tag = c.groups_mark;
        form_->MessagesTab->Tag = c.messages_mark;
        // The tab's position is looked up from its page each time, so the captions do not depend
        // on the tab order.
        tabs->setTabText(tabs->indexOf(form_->GroupsTab), QStr(c.groups));
        tabs->setTabText(tabs->indexOf(form_->MessagesTab), QStr(c.messages));
        if (repaint) tabs->update();
    };
    h.status_text = [this](const std::string& text) { StatusText(form_->status, text); };
    h.post = [this](const std::string& args) {
        TMain::Post(args, form_->status, TMain_Menu::GroupsChangeCallback, form_);
    };
    h.sub_reload = [] {
        // There may be no connection manager, and then there is nothing to reload.
        if (MivraConsManager* m = cons_manager()) m->GroupSubReload();
    };
    h.message_counts = [](int& listed, int& held) {
        listed = TMain_Menu::MessageListState().message_row_count;
        held = messages_len;
    };
    h.compose_new_message = [](const group& g) { TMain::ComposeNewMessage(g); };
}

// The hooks hold lambdas that captured this view; emptying them keeps later group changes from
// calling into a deleted object.
GroupsTabView::~GroupsTabView() {
    group_list->removeEventFilter(this);
    group_list->viewport()->removeEventFilter(this);
    TMain_Menu::GroupsTabHooks() = {};
}

void GroupsTabView::Layout() {
    TMain_MenuForm* f = form_;
    const int buttons = LayoutTabButtons(f->GroupsTab, {f->FindGroupButton, f->SearchGroupsButton,
                                                        f->CreateDiscussionButton, f->CreateChatRoomButton,
                                                        f->RefreshGroupLisIButton});
    // The header and list start four pixels beyond the value the button row's layout returns.
    LayoutTabHeaderList(f->GroupsTab, {GroupHeaderPanel, GroupHeaderControl, GroupHeaderArrows, group_list},
                        buttons + 4);
}

// Painting is held back while the widths are set, so the half-adjusted columns never show. There
// must be no return between the two setUpdatesEnabled calls, or the tab would stay frozen.
void GroupsTabView::GroupsTabShow() {
    ITabSheet* tab = form_->GroupsTab;
    tab->setUpdatesEnabled(false);
    // The column types are set before FixWidth2 runs, and only when Init reports true; otherwise
    // showing the tab just repaints it.
    if (GroupHeader->Init()) {
        SetGroupHeadersTypes();
        LogDebug("FixingWidth2 a");
        LogDebug("GroupHeaderControl->Width=%d ,%d", GroupHeaderControl->width(), GroupHeaderPanel->width());
        GroupHeader->FixWidth2();
        LogDebug("GroupHeaderControl->Width=%d ,%d", GroupHeaderControl->width(), GroupHeaderPanel->width());
    }
    tab->setUpdatesEnabled(true);
    tab->update();
}

void GroupsTabView::SetGroupHeadersTypes() {
    const QFontMetrics metrics(group_list->font());
    auto width = [&metrics](const std::string& text) { return metrics.horizontalAdvance(QStr(text)); };
    GroupHeader->SetHeaderType(0, 1);
    GroupHeader->SetHeaderType(1, 0);
    // Makes room for a five-digit number in the list's own font, and never less than 10 pixels.
    const int counts = std::max(width("22222"), 10);
    for (int column : {3, 4, 5}) GroupHeader->SetHeaderType(column, counts);
    // The type words' width goes to column 6, not to column 7 that shows them.
    GroupHeader->SetHeaderType(6, std::max(width(alang_get("Chat Room")), width(alang_get("Discussion"))) + 10);
}

// Column ends are read anew at each paint, so a repaint is all a width change needs.
void GroupsTabView::GroupHeaderChanged() {
    LogDebug("Group Headers Changed");
    group_list->viewport()->update();
}

// Paints a row from the group's current values: the background, up to two checkboxes in columns 0
// and 1, then the texts from column 2 on.
void GroupsTabView::group_listDrawItem(QPainter& canvas, int row, const QRect& rect, bool selected) {
    if (!TMain_Menu::ListsDrawEnabled()) return;
    ListBoxColorFix(canvas, selected, group_list, rect);
    // A list row is not an index into Groups(); it is translated first, and a result outside the
    // vector leaves the row with its background only.
    const int g_index = TMain_Menu::GroupListToIndex(row);
    if (g_index < 0 || g_index >= static_cast<int>(TMain_Menu::Groups().size())) return;
    const group g = TMain_Menu::Groups()[static_cast<std::size_t>(g_index)];
    const int e0 = GroupHeader->GetColumnEnd(0);
    // Centres a box 11 pixels high: in a row of 20 the offset is 10 - 5 = 5, so the box runs from
    // 5 to 16.
    const int m = rect.height() / 2 - 5;
    if (!g.is_chat && TMain_Menu::DiscussionEmailAllowed())
        MyCheckboxDraw(canvas, rect.left() + 2, rect.top() + m, rect.left() + 13, rect.top() + m + 11, g.email_notify,
                       true, true);
    // The second box sits just right of column 0's end. Chat rooms get neither box.
    if (!g.is_chat && Prefs().UseIM())
        MyCheckboxDraw(canvas, rect.left() + e0 + 2, rect.top() + m, rect.left() + e0 + 13, rect.top() + m + 11,
                       g.message_notify, true, true);
    const bool bold = TMain_Menu::GroupHasNews(g);
    const std::vector<std::string> texts = TMain_Menu::GroupRowTexts(g, ClientNow());
    QFont normal = group_list->font(), strong = normal;
    strong.setBold(true);
    const int columns = static_cast<int>(GroupHeaderControl->Sections.size());
    // Bounded by both the header's sections and the texts supplied, as the two counts come from
    // different places.
    for (int i = 2; i < columns && i < static_cast<int>(texts.size()); i++) {
        // Only the Description column turns bold for a group with news. The font is set before
        // measuring, because bold text is wider.
        canvas.setFont(i == 2 && bold ? strong : normal);
        const int left = std::max(GroupHeader->GetColumnEnd(i - 1), 5);
        const int right = GroupHeader->GetColumnEnd(i);
        // A column whose end is -1 has no place on screen and is skipped.
        if (right == -1) continue;
        // The text stays 10 pixels short of the column: one running from 74 to 264 is 190 wide and
        // leaves 180 for the text.
        const std::string shown =
            MakeTextWidth(QFontMetrics(canvas.font()), texts[static_cast<std::size_t>(i)], right - left - 10);
        canvas.drawText(QRect(rect.left() + left, rect.top(), std::max(0, right - left), rect.height()),
                        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QStr(shown));
    }
}

void GroupsTabView::group_listMouseDown(Qt::MouseButton button, int x, int y) {
    const int row = group_list->ItemAtPos(QPoint(x, y), true);
    if (button == Qt::RightButton) {
        // Must come before PopupGroupIndex is read: that index is used unchecked below, and only
        // once this row has given entries.
        const std::vector<TMain_Menu::group_popup_entry> entries = TMain_Menu::GroupPopupEntries(row);
        if (entries.empty()) return;
        group_list->setCurrentRow(row);
        // A copy, which the handlers below capture by value, since they run after this method has
        // returned and Groups() may have changed by then.
        const group g = TMain_Menu::Groups()[static_cast<std::size_t>(TMain_Menu::PopupGroupIndex())];
        PopupClear();
        for (const TMain_Menu::group_popup_entry& e : entries) {
            ClickHandler handler;
            switch (e.action) {
                case TMain_Menu::group_popup_entry::kGoTo:
                    // Handlers that capture nothing rely on the group code to know which group is
                    // meant, so the row is made current before the menu opens.
                    handler = [](MMenuItem*) { TMain_Menu::SelectThisGroup1Click(); };
                    break;
                case TMain_Menu::group_popup_entry::kSendMessage:
                    handler = [](MMenuItem*) { TMain_Menu::SendMessageToDiscussionClick(); };
                    break;
                case TMain_Menu::group_popup_entry::kExternal:
                    handler = [g](MMenuItem*) { GroupExternalClick(g); };
                    break;
                case TMain_Menu::group_popup_entry::kMembers:
                    handler = [g](MMenuItem*) { GroupMembersClick(g); };
                    break;
                case TMain_Menu::group_popup_entry::kModify:
                    handler = [g](MMenuItem*) { GroupModifyClick(g); };
                    break;
                case TMain_Menu::group_popup_entry::kRemove:
                    handler = [](MMenuItem*) { TMain_Menu::deletethisgroup2Click(); };
                    break;
            }
            PopupAddOption(e.caption, handler);
        }
        PopupShow(group_list, x, y);
        return;
    }
    // Column 0's end goes along because it is the border between the two checkboxes as drawn.
    if (button == Qt::LeftButton) TMain_Menu::GroupListLeftClick(row, x, GroupHeader->GetColumnEnd(0));
}

void GroupsTabView::group_listDblClick() { TMain_Menu::GroupClicked(); }

// Takes character codes, 13 for Enter and 8 for Backspace. Returning true keeps the key from the
// list's own handling.
bool GroupsTabView::group_listKeyPress(int key) {
    LogDebug("Key pressed = %d", key);
    if (key == 13) {
        TMain_Menu::GroupClicked();
        return true;
    }
    if (key == 8) {
        TMain_Menu::DeleteSelectedGroup();
        return true;
    }
    return false;
}

// Handles only 46, the Delete key; any other key goes on to the list.
bool GroupsTabView::group_listKeyDown(int key) {
    LogDebug("group list key down %d", key);
    if (key != 46) return false;
    TMain_Menu::GroupListDeleteKey();
    return true;
}

// Sorts events by the object they were meant for. A filter runs before its target, so false lets
// the normal handling follow and true ends the event here.
bool GroupsTabView::eventFilter(QObject* watched, QEvent* e) {
    if (watched == form_->GroupsTab) {
        if (e->type() == QEvent::Resize) Layout();
        if (e->type() == QEvent::Show) {
            Layout();  // its size may have come while it was hidden
            GroupsTabShow();
        }
        return false;
    }
    if (watched == group_list->viewport()) {
        if (e->type() == QEvent::MouseButtonPress) {
            auto* me = static_cast<QMouseEvent*>(e);
            // The position is relative to the viewport, as are the rectangles the rows are painted
            // in, so x can be compared with column ends directly.
            const QPoint at = me->position().toPoint();
            group_listMouseDown(me->button(), at.x(), at.y());
            // The right button's selection is the pop-up's; the list's own would move the current row.
            return me->button() == Qt::RightButton;
        }
        return false;
    }
    if (watched == group_list && e->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(e);
        // Translates Qt's keys into the codes the handlers expect; the main and the keypad Enter
        // both become 13.
        switch (ke->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                return group_listKeyPress(13);
            case Qt::Key_Backspace:
                return group_listKeyPress(8);
            case Qt::Key_Delete:
                return group_listKeyDown(46);
            default:
                return false;
        }
    }
    return false;
}

}  // namespace cl::ui
