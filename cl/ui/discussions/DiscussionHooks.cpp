// What the discussion window's article road and its articles need of the
// window and of the connection manager: requests to the group's host with
// the window's status bar, the Options menu's checks, the rights shown in
// the menus, the count line and the tree rebuilt after a reply.
#include "core/log.h"
#include "core/ratings.h"
#include "core/thread_tree.h"
#include "forms/qtext.h"
#include "forms/status.h"
#include "net/cons_calls.h"
#include "ui/discussions/MivraDiscussionExample.h"
#include "ui/main/MivraMain.h"

#include <QTreeWidgetItem>

namespace cl {

namespace {

// Connects the item list in items to this window's widgets and to the main window's connection
// object. Calls run both ways: the list asks through its hooks for requests, view options and
// count updates, while header, rating and option clicks change the tree's order or ask for the
// list again. Tree rebuilds raise adding_items so that the selection changes they cause do not
// show an article. A request made without a main window or connection object goes to FailSoon with
// the same callback, so it is not silently dropped.
void Send(int hid, const std::string& args, StatusBar* bar, ArticleReplyFn fn, void* context) {
    ui::TMainForm* main = ui::Main();
    if (main && main->cons) return main->cons->Get(hid, args, bar, {fn, context});
    ui::FailSoon(RequestCallback{fn, context});
}

// A request is named by its callback and context, the same pair that was given to Send, so a
// caller needs both to cancel it.
void Cancel(ArticleReplyFn fn, void* context) { TMain::CancelConnectionWithCallback(fn, context, false); }

void PanelText(StatusBar* bar, int panel, const std::string& text) {
    if (!bar) return;
    if (panel == 0) StatusText(bar, text);
    else StatusText2(bar, text);
}

}  // namespace

// The lambdas keep the window pointer and read its members when called. They can therefore be set
// before the menus exist, but options and rights_changed must not run until MakeMenus has filled
// the action fields.
void TDiscussionExample::SetItemsHooks() {
    discussion_hooks& h = items.hooks;
    h.get = [this](int host, const std::string& args, ArticleReplyFn fn, void* context) {
        Send(host, args, status, fn, context);
    };
    h.cancel = Cancel;
    h.status_text = [this](int panel, const std::string& text) { PanelText(status, panel, text); };
    h.options = [this] {
        list_options o;
        o.unread_only = ShowUnreadOnlyMenu->isChecked();
        o.unread_threads_only = UnreadThreadsOnlyMenu->isChecked();
        o.watched_only = WatchedThreadsOnlyMenu->isChecked();
        o.show_ignored = ShowIgnoredMenu->isChecked();
        o.unmoderated_only = ShowUnmoderatedMenu->isChecked();
        return o;
    };
    // Enabling follows the rights in both directions, unlike the accept items' visibility, which
    // is only ever turned on here.
    h.rights_changed = [this] {
        ModifyGroup1->setEnabled(items.can_mod);
        GroupMembers1->setEnabled(items.can_add);
        PostMenu->setEnabled(items.can_post);
        // Once granted, the accept items stay for the window's life.
        if (items.can_moderate) {
            AcceptArticle1->setVisible(true);
            AcceptSeparator->setVisible(true);
        }
    };
    h.full_add_items = [this] { FullAddItems(); };
    h.tree_order = [this] { return tree.TreeOrderNodes(); };
    h.show_ratings = [this] { return ShowRatings(); };
    h.redraw_tree = [this] { message_list->viewport()->update(); };
    h.show_item = [this] { ShowItem(); };
    h.messages_tab_active = [this] { return items.messages_tab; };
    h.count_status = [this](const std::string& count, bool enabled, bool more) {
        log("Count {" + count + "}");
        SetCaption(ItemCount, count);
        // Group1Click copies the state of these two buttons to the matching menu items, so the
        // buttons hold the state for both.
        NewItemsButton->setEnabled(enabled);
        MoreButton->setEnabled(more);
        LayoutTop();
    };
}

void TDiscussionExample::FullAddItems() {
    // While the flag is up message_listChange returns early, so selecting the old node again
    // neither fetches an article nor marks one read.
    adding_items = tree.adding_items = true;
    const thread_row* again = tree.FullAddItems(ShowRatings(), current_item ? current_item->item_num : -1);
    if (again) message_list->SelectNode(again);
    adding_items = tree.adding_items = false;
}

void TDiscussionExample::AddItems() {
    if (in_do_lang > 0) return;
    adding_items = tree.adding_items = true;
    const thread_row* again = tree.AddItems(current_item ? current_item->item_num : -1);
    if (again) message_list->SelectNode(again);
    // Lowered before ShowItem, which may reselect the node and rely on message_listChange to show
    // it.
    adding_items = tree.adding_items = false;
    items.UpdateCountStatus();
    ShowItem();
}

void TDiscussionExample::CheckDateArrow() { ArticleHeaderControl->SetArrow(2, tree.DateArrowKind()); }

void TDiscussionExample::OnHeaderChange() {
    log("Header's have changed");
    if (items.messages_tab) message_list->RedrawTreeView();
    else file_list->viewport()->update();
}

void TDiscussionExample::ArticleHeaderControlSectionClick(int section) { DateSectionClick(ArticleHeaderControl, section); }

void TDiscussionExample::DateSectionClick(IHeaderControl* header, int section) {
    // With three sections, 0 to 2 pass, while -1 and 3 are ignored.
    if (section < 0 || section >= static_cast<int>(header->Sections.size())) return;
    if (!tree.DateSectionClick(header->Sections[static_cast<size_t>(section)].text)) return;
    // Both lists follow the one order; the arrow shows on the article header only.
    CheckDateArrow();
    ArticleHeaderControl->update();
    message_list->ResortTree();
    AddFileItems();
}

void TDiscussionExample::ReloadList() {
    // The active tab again, with the search box's words.
    Find();
}

void TDiscussionExample::MinRatingPaintBoxClick(int x) {
    items.min_rating = MinRatingClickLevel(x);
    items.min_rating_changed = true;
    MinRatingPaintBox->update();
    items.GetItems(0);
}

void TDiscussionExample::ShowRatingsMenuClick() {
    // The preference flips first because the rebuild and the rating panel both read it through
    // ShowRatings.
    ShowRatingsPrefToggle();
    FullAddItems();
    FillRatingPanel();
    update();
}

void TDiscussionExample::ConnectViewOptions() {
    // The action pointers are copied here, so MakeMenus must have run. The English captions are
    // the keys matched against ViewOptions, whatever language the menus show.
    const std::pair<QAction*, const char*> checks[] = {
        {ShowUnreadOnlyMenu, "Show Unread Articles Only"},
        {ShowUnmoderatedMenu, "Show Un-Moderated Articles Only"},
        {UnreadThreadsOnlyMenu, "Show Threads With Unread Articles Only"},
        {WatchedThreadsOnlyMenu, "Show Watched Threads Only"},
        {ShowIgnoredMenu, "Show Ignored Threads"},
        {StartExpandedMenu, "Start With All Threads Expanded"},
        {ExpandOnDoubleClickMenu, "Expand Threads On Double Click"}};
    // Each handler keeps a reference to its option, so the elements of this list must stay in
    // place for as long as the window can be clicked.
    for (const view_option& option : ViewOptions())
        for (auto [action, caption] : checks) {
            if (std::string(caption) != option.caption) continue;
            // Setting the check from code emits toggled but not triggered, so filling in the
            // starting state does not reload the list.
            action->setChecked(ViewOptionChecked(option));
            connect(action, &QAction::triggered, this, [this, &option](bool checked) {
                if (ViewOptionClick(option, checked)) ReloadList();
            });
        }
    connect(ShowRatingsMenu, &QAction::triggered, this, [this] { ShowRatingsMenuClick(); });
    connect(ExpandAllMenu, &QAction::triggered, this, [this] { message_list->ExpandNowMenuClick(); });
    connect(ContractAllMenu, &QAction::triggered, this, [this] { message_list->ContractNowMenuClick(); });
    ArticleHeaderControl->OnSectionClick = [this](int section) { ArticleHeaderControlSectionClick(section); };
    MinRatingPaintBox->OnClickAt = [this](int x) { MinRatingPaintBoxClick(x); };
}

}  // namespace cl
