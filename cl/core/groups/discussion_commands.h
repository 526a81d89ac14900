// What a discussion window does to its articles' read, watch and ignore
// state (one article, a thread, the whole group) and which entries its
// tree's popup menu offers for an article, without widgets.
#pragma once

#include "core/article_item.h"
#include "core/discussion_items.h"
#include "core/thread_tree.h"

#include <string>
#include <vector>

namespace cl {

// One article read or unread: false, and nothing sent or counted, when it
// already was. Else the request goes, read_count follows, the unread-reply
// counts of every node up the article's reply chain follow and the node's
// icon is checked.
bool ItemSetRead(DiscussionItems& items, ThreadTree& tree, ArticleItem* article, bool read);

// One request names the article; every held article of the thread takes
// the flag. Returns how many articles were changed.
int SetThreadWatching(DiscussionItems& items, ArticleItem* article, int thread_id, bool on);
int SetThreadIgnoring(DiscussionItems& items, ArticleItem* article, int thread_id, bool on);

// Every listed article read or unread and one request for the whole group
// (articles not listed included); the caller rebuilds the tree. read_count
// becomes the number of real listed articles, or 0.
void SetAllRead(DiscussionItems& items, bool read);
std::string SetAllReadArgs(int gid, bool read);

enum class popup_command {
    separator,
    accept,
    open,
    reply,
    reply_sender,
    mark_unread,
    mark_read,
    stop_watching,
    watch,
    stop_ignoring,
    ignore,
    edit,
    download_thread,
    del,
    del_thread,
    del_from_sender,
};

struct popup_row {
    popup_command command;
    const char* caption;  // English, translated when shown; "-" a separator
    char shortcut;        // a display shortcut without modifiers, 0 none
};

// The tree popup's entries for an article in order, before the author's
// entries; use_im: instant messages are in use.
std::vector<popup_row> ArticlePopupRows(const ArticleItem& article, bool use_im, bool messages_tab);

}  // namespace cl
