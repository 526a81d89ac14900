/*
 * Changes the read, watch and ignore state held for a group's articles and builds the popup rows
 * that offer those changes. ItemSetRead handles one article and keeps read_count, the unread
 * counts above it and the tree icon in step. The thread commands call the article's own setter
 * once and let MarkThread set the flag across the thread. SetAllRead walks the record list, writes
 * the flags itself and sends one request for the group.
 */
#include "core/discussion_commands.h"

#include "core/args.h"
#include "core/log.h"

namespace cl {

bool ItemSetRead(DiscussionItems& items, ThreadTree& tree, ArticleItem* article, bool read) {
    if (!article || !article->SetRead(read)) return false;
    items.read_count += read ? 1 : -1;
    // An article can be held without a node in the tree; then the flag and read_count change and
    // the tree steps are skipped.
    item_node* n = tree.FindItem(article->item_num);
    if (n && n->parent_node && n->parent_node != n) tree.AddUnreadReply(n->parent_node, !read);
    if (n) tree.ItemCheckImage(n);
    return true;
}

namespace {

// The member pointer picks the flag, so one loop serves watching and ignoring. The count includes
// articles whose flag already had this value; the place-holder numbered -1 is passed over.
int MarkThread(DiscussionItems& items, int thread_id, bool on, bool ArticleItem::*flag) {
    int changed = 0;
    for (ArticleItem* a : items.articles)
        if (a->item_num != -1 && a->thread_id == thread_id) {
            a->*flag = on;
            changed++;
        }
    return changed;
}

}  // namespace

int SetThreadWatching(DiscussionItems& items, ArticleItem* article, int thread_id, bool on) {
    if (!article) return 0;
    article->SetWatched(on);
    return MarkThread(items, thread_id, on, &ArticleItem::is_watching);
}

int SetThreadIgnoring(DiscussionItems& items, ArticleItem* article, int thread_id, bool on) {
    if (!article) return 0;
    article->SetIgnored(on);
    return MarkThread(items, thread_id, on, &ArticleItem::is_ignoring);
}

std::string SetAllReadArgs(int gid, bool read) {
    std::string args;
    AddArgs(args, "cmd_set_read");
    AddArgs(args, "gid", gid);
    AddArgs(args, "all", 1);
    AddArgs(args, "read", read ? 1 : 0);
    return args;
}

void SetAllRead(DiscussionItems& items, bool read) {
    int real = 0;
    for (item_node* n = items.item_nodes; n; n = n->next) {
        if (!n->item) continue;
        // Written directly rather than through SetRead, so the loop sends no request per article;
        // the one below covers them.
        n->item->is_read = read;
        if (n->real) real++;
    }
    // Placeholders are not counted, so the count line never shows fewer
    // than no unread articles.
    items.read_count = read ? real : 0;
    LogInfo("SetAllRead(%d): %d articles", read ? 1 : 0, real);
    if (ArticleHooks().get) ArticleHooks().get(items.hid, SetAllReadArgs(items.gid, read), nullptr, nullptr, nullptr);
}

std::vector<popup_row> ArticlePopupRows(const ArticleItem& a, bool use_im, bool messages_tab) {
    using c = popup_command;
    std::vector<popup_row> rows;
    const bool text = a.Downloaded();
    if (a.can_moderate && !a.accepted) {
        rows.push_back({c::accept, "Accept Article", 0});
        rows.push_back({c::separator, "-", 0});
    }
    rows.push_back({c::open, "&Open in Separate Window", 0});
    if (text) rows.push_back({c::reply, "&Reply to discussion group", 0});
    if (text && use_im) rows.push_back({c::reply_sender, "Reply to sender", 0});
    rows.push_back({c::separator, "-", 0});
    // Of each pair one row is offered, chosen by the current state, and both forms share a
    // shortcut, so R, W and K act as toggles.
    rows.push_back(a.is_read ? popup_row{c::mark_unread, "Mark as Unread", 'R'} : popup_row{c::mark_read, "Mark as Read", 'R'});
    rows.push_back(a.is_watching ? popup_row{c::stop_watching, "Stop Watching Thread", 'W'}
                                 : popup_row{c::watch, "Watch Thread", 'W'});
    rows.push_back(a.is_ignoring ? popup_row{c::stop_ignoring, "Stop Ignoring Thread", 'K'}
                                 : popup_row{c::ignore, "Ignore Thread", 'K'});
    if (a.can_edit) rows.push_back({c::edit, "Edit", 0});
    rows.push_back({c::separator, "-", 0});
    if (messages_tab) rows.push_back({c::download_thread, "Download Entire &Thread Headers", 0});
    if (a.can_del) {
        rows.push_back({c::del, "Delete from Server", 0});
        if (a.can_del_thread) rows.push_back({c::del_thread, "Delete Entire Thread from Server", 0});
        if (a.can_del_from_sender)
            rows.push_back({c::del_from_sender, "Delete All Articles from this Sender from Server", 0});
    }
    rows.push_back({c::separator, "-", 0});
    return rows;
}

}  // namespace cl
