// What the discussion window's article road and its articles need of the
// window and of the connection manager: requests to the group's host with
// the window's status bar, the Options menu's checks, the rights shown in
// the menus, the count line and the tree rebuilt after a reply.
#include "core/log.h"
#include "forms/qtext.h"
#include "forms/status.h"
#include "net/cons_standins.h"
#include "ui/discussions/MivraDiscussionExample.h"
#include "ui/main/MivraMain.h"

#include <QTreeWidgetItem>

namespace cl {

namespace {

void Send(int hid, const std::string& args, StatusBar* bar, ArticleReplyFn fn, void* context) {
    ui::TMainForm* main = ui::Main();
    if (main && main->cons) return main->cons->Get(hid, args, bar, {fn, context});
    ui::FailSoon(RequestCallback{fn, context});
}

void Cancel(ArticleReplyFn fn, void* context) { TMain::CancelConnectionWithCallback(fn, context, false); }

void PanelText(StatusBar* bar, int panel, const std::string& text) {
    if (!bar) return;
    if (panel == 0) StatusText(bar, text);
    else StatusText2(bar, text);
}

}  // namespace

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
    h.redraw_tree = [this] { message_list->viewport()->update(); };
    h.show_item = [this] { ShowItem(); };
    h.messages_tab_active = [this] { return items.messages_tab; };
    h.count_status = [this](const std::string& count, bool enabled, bool more) {
        log("Count {" + count + "}");
        SetCaption(ItemCount, count);
        NewItemsButton->setEnabled(enabled);
        MoreButton->setEnabled(more);
        LayoutTop();
    };
}

void TDiscussionExample::FullAddItems() {
    // Until the thread tree lands: one row per listed record, in list order.
    adding_items = true;
    message_list->clear();
    int count = 0;
    for (item_node* n = items.item_nodes; n; n = n->next) {
        if (!n->real || !n->item) continue;
        auto* row = new QTreeWidgetItem(message_list);
        row->setText(0, QStr(n->item->title));
        row->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(n)));
        n->tree_node = row;
        count++;
    }
    items.article_count = count;
    adding_items = false;
}

}  // namespace cl
