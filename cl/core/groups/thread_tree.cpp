/*
 * Turns the flat list of item_nodes into a sorted tree of rows that a view can mirror.
 * FullAddItems runs the steps in a fixed order: low rated nodes are freed, numbers of absent
 * thread starts and parents are replaced, the numbers are resolved to pointers, and AddItems
 * builds the rows, counts unread replies, sorts and tells the view. Rows are owned by rows_, while
 * top and the children vectors only point at them. Nodes and rows refer to each other, so freeing
 * either side means clearing the pointers of the other.
 */
#include "core/thread_tree.h"

#include "core/lang.h"
#include "core/log.h"
#include "core/prefs.h"

#include <algorithm>

namespace cl {

ThreadTree::ThreadTree(DiscussionItems& owner) : items(owner) {}

ThreadTree::~ThreadTree() {
    // The list's records point at the rows; they must not outlive them.
    for (item_node* n = items.item_nodes; n; n = n->next) n->tree_node = nullptr;
}

item_node* ThreadTree::FindItem(int number) const {
    for (item_node* n = items.item_nodes; n; n = n->next)
        if (n->number == number) return n;
    return nullptr;
}

item_node* ThreadTree::FindFalseItem2(int value) const {
    for (item_node* n = items.item_nodes; n; n = n->next)
        if (n->key == value) return n;
    return nullptr;
}

int ThreadTree::CountNodes() const {
    int count = 0;
    for (item_node* n = items.item_nodes; n; n = n->next) count++;
    return count;
}

thread_row* ThreadTree::FullAddItems(bool show_ratings, int current) {
    RemoveLowRated(show_ratings);
    CreateFalseLinks();
    CreateLinks();
    return AddItems(current);
}

void ThreadTree::RemoveLowRated(bool show_ratings) {
    if (!show_ratings) return;
    // link is the address of the pointer that leads to the current node, so the head of the list
    // is unlinked the same way as any later node.
    item_node** link = &items.item_nodes;
    bool removed = false;
    while (item_node* n = *link) {
        // 0 means unrated and is kept, as is a node without an article. With min_rating 6, a
        // rating of 4 goes while 6 and 0 stay.
        const int rating = n->item ? n->item->rating : 0;
        if (rating > 0 && rating < items.min_rating) {
            LogDebug("skipping low rated article %d (%d<%d)", n->number, rating, items.min_rating);
            *link = n->next;
            if (items.popup_node == n) items.popup_node = nullptr;
            delete n;
            removed = true;
        } else {
            link = &n->next;
        }
    }
    // The rows of freed records go with them; the rebuild makes new ones.
    if (removed) ClearRows();
}

// Say article 10 is absent, 11 answers 10, and 12 answers 11, both with orig 10. Node 11 comes
// first, finds no key 10, takes key 10 itself and becomes a thread start. Node 12 then finds root
// 10, but no key 11 any more, so its parent becomes 10, which is node 11 again.
void ThreadTree::CreateFalseLinks() {
    for (item_node* n = items.item_nodes; n; n = n->next) {
        n->key = n->number;
        n->root = n->orig;
        n->parent = n->reply;
    }
    for (item_node* n = items.item_nodes; n; n = n->next) {
        if (n->root < 1 || n->parent < 1) {
            n->root = n->parent = -1;
        } else if (!FindFalseItem(n->root)) {
            // The thread start is not held: this node takes its place.
            n->key = n->orig;
            n->root = n->parent = -1;
        } else if (!FindFalseItem(n->parent)) {
            n->parent = n->root;
        }
    }
}

// Needs the keys and replaced numbers from CreateFalseLinks. RemoveLowRated mends only the next
// pointers, so prev and last_node are made anew here.
void ThreadTree::CreateLinks() {
    items.last_node = nullptr;
    for (item_node* n = items.item_nodes; n; n = n->next) {
        n->prev = items.last_node;
        items.last_node = n;
        n->parent_node = FindFalseItem2(n->parent);
        n->root_node = FindFalseItem2(n->root);
    }
}

void ThreadTree::ClearRows() {
    for (item_node* n = items.item_nodes; n; n = n->next) n->tree_node = nullptr;
    // Noted before the vectors are emptied, so clearing a tree without rows does not call the
    // view.
    const bool had_rows = !rows_.empty();
    top.clear();
    rows_.clear();
    // The view must not keep nodes that show freed rows.
    if (had_rows && OnRowsChanged) OnRowsChanged();
}

// The rows go first because ClearRows writes to each node, which must still exist then.
void ThreadTree::DeleteItems() {
    ClearRows();
    items.DeleteItems();
    items.last_node = nullptr;
}

thread_row* ThreadTree::AddItems(int current) {
    LogDebug("AddItems()");
    adding_items = true;
    ClearRows();
    std::vector<item_node*> list;
    for (item_node* n = items.item_nodes; n; n = n->next) {
        // added and unread_replies start over with each rebuild; expanded and first_add are left
        // alone, so what the user opened or closed carries over to the new rows.
        n->added = 0;
        n->unread_replies = 0;
        list.push_back(n);
    }
    walk_limit_ = static_cast<int>(list.size());
    items.article_count = 0;
    // Highest number first: a node's replies have their rows when its
    // expanded state is applied.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        item_node* n = *it;
        if (n->real) items.article_count++;
        AddItem(n);
        RowOf(n)->expanded = n->expanded != 0;
    }
    for (item_node* n : list) ItemCheckImage(n);
    LogDebug("Calling custom sort...");
    Sort();
    // The view's nodes are made while adding_items is still set: selection
    // changes meanwhile are not the user's.
    if (OnRowsChanged) OnRowsChanged();
    adding_items = false;
    thread_row* select = nullptr;
    if (current > 0)
        for (thread_row* r : TreeOrder())
            if (r->data->number == current) {
                select = r;
                break;
            }
    LogDebug("Done custom sort");
    return select;
}

void ThreadTree::AddItem(item_node* node) {
    if (node->added) return;
    // Marked before the recursion below, so a cycle of parent links comes back to a marked node
    // and stops. Root and parent are added first because the new row hangs itself under the
    // parent's row.
    node->added = 1;
    if (node->root_node && !node->root_node->added) AddItem(node->root_node);
    if (node->parent_node && !node->parent_node->added) AddItem(node->parent_node);
    auto row = std::make_unique<thread_row>();
    row->data = node;
    const ArticleItem* a = node->item;
    if (a) row->text = node->real ? a->title + ":" + a->from.display : a->title;
    // A node whose parent has no row (itself, or a cycle in broken data) hangs at the top.
    thread_row* parent = node->root_node ? RowOf(node->parent_node) : nullptr;
    row->parent = parent;
    (parent ? parent->children : top).push_back(row.get());
    node->tree_node = row.get();
    // Moving the unique_ptr does not move the row, so the plain pointers stored above stay valid,
    // also when rows_ grows.
    rows_.push_back(std::move(row));
    // An unread article counts for its ancestors, not for itself: in an unread chain 10, 11, 12
    // the counts end as 2, 1 and 0.
    if (node->real && node->parent_node && node->parent_node != node && a && !a->is_read)
        AddUnreadReply(node->parent_node, true);
    ItemCheckImage(node);
    // Only a node's first row sets this: replies start open, thread starts follow the preference.
    // AddItems copies the mark to the row afterwards.
    if (node->first_add) {
        node->expanded = node->root_node ? 1 : Prefs().show_expanded_threads;
        node->first_add = 0;
    }
}

// The node passed in is counted too, so a caller starts at the parent of the article concerned.
void ThreadTree::AddUnreadReply(item_node* node, bool add) {
    // Iterative, and bounded: a cycle of parent links ends after as many steps as nodes.
    int limit = walk_limit_ > 0 ? walk_limit_ : CountNodes();
    for (int steps = 0; node && steps < limit; steps++) {
        node->unread_replies += add ? 1 : -1;
        ItemCheckImage(node);
        if (node->parent_node == node) break;
        node = node->parent_node;
    }
}

// True only when the normal icon changed. New rows start at -1, so their first check reports a
// change.
bool ThreadTree::ItemCheckImage(item_node* node) {
    if (in_do_lang > 0) return false;
    thread_row* row = RowOf(node);
    if (!row) return false;
    const int i = GetItemImageIndex(node);
    if (row->selected_index != i) row->selected_index = i;
    if (row->image_index == i) return false;
    row->image_index = i;
    return true;
}

// Reorders the pointers in place and does not call OnRowsChanged; after a sort on its own, the
// caller has to bring the view into the new order.
void ThreadTree::Sort() {
    const int descending = recent_first;
    auto less = [descending](const thread_row* a, const thread_row* b) { return GroupItemCompare(a, b, descending) < 0; };
    std::sort(top.begin(), top.end(), less);
    for (auto& r : rows_) std::sort(r->children.begin(), r->children.end(), less);
}

void ThreadTree::ToggleRecentFirst() {
    recent_first = recent_first ? 0 : 1;
    Sort();
}

bool ThreadTree::DateSectionClick(const std::string& section_text) {
    if (section_text != alang_get("Date")) return false;
    ToggleRecentFirst();
    Prefs().discussion_recent_first = recent_first ? 1 : 0;
    Prefs().ServerSavePrefs();
    return true;
}

// An explicit stack keeps deep reply chains off the call stack. Pushing in reverse makes the first
// child come out next: with A holding B and C, followed by D, the result is A, B, C, D.
std::vector<thread_row*> ThreadTree::TreeOrder() const {
    std::vector<thread_row*> out;
    std::vector<thread_row*> stack(top.rbegin(), top.rend());
    while (!stack.empty()) {
        thread_row* r = stack.back();
        stack.pop_back();
        out.push_back(r);
        stack.insert(stack.end(), r->children.rbegin(), r->children.rend());
    }
    return out;
}

std::vector<item_node*> ThreadTree::TreeOrderNodes() const {
    std::vector<item_node*> out;
    for (thread_row* r : TreeOrder()) out.push_back(r->data);
    return out;
}

// Both flags are written, as the row is lost at the next rebuild while the node's mark outlives
// it.
void ThreadTree::NodeCollapsed(thread_row* row) {
    if (!row) return;
    row->expanded = false;
    row->data->expanded = 0;
}

bool ThreadTree::NodeExpanded(thread_row* row) {
    if (!row) return false;
    row->expanded = true;
    if (row->data->expanded) return false;
    row->data->expanded = 1;
    return true;
}

const std::vector<view_option>& ViewOptions() {
    using P = TPreferences;
    static const std::vector<view_option> options = {
        {"Show Unread Articles Only", "Ctrl+Shift+A", &P::show_read_items, true, true},
        {"Show Un-Moderated Articles Only", "Ctrl+Shift+D", &P::show_only_unmoderated_items, false, true},
        {"Show Threads With Unread Articles Only", "Ctrl+Shift+T", &P::unread_threads_only, false, true},
        {"Show Watched Threads Only", "Ctrl+Shift+H", &P::watched_threads_only, false, true},
        {"Show Ignored Threads", "Ctrl+Shift+G", &P::show_ignored_threads, false, true},
        {"Start With All Threads Expanded", "", &P::show_expanded_threads, false, false},
        {"Expand Threads On Double Click", "", &P::expand_threads_on_double_click, false, false},
    };
    return options;
}

// The != acts as an exclusive or: show_read_items at 1 is inverse, so "Show Unread Articles Only"
// appears unchecked. ViewOptionClick uses the same rule the other way round and stores 0 when that
// item is checked.
bool ViewOptionChecked(const view_option& option) { return (Prefs().*option.pref != 0) != option.inverse; }

bool ViewOptionClick(const view_option& option, bool checked) {
    Prefs().*option.pref = checked != option.inverse ? 1 : 0;
    Prefs().ServerSavePrefs();
    return option.reload;
}

void ShowRatingsPrefToggle() {
    Prefs().show_ratings = Prefs().show_ratings ? 0 : 1;
    Prefs().ServerSavePrefs();
}

int GroupItemCompare(const thread_row* a, const thread_row* b, int descending) {
    const int x = a->data->number, y = b->data->number;
    // A comparison, not a difference: far apart numbers must not overflow.
    const int result = (x > y) - (x < y);
    return descending ? -result : result;
}

int GetItemImageIndex(const item_node* node) {
    if (!node || !node->real || !node->item) return 0;
    if (node->item->is_read) return node->unread_replies > 0 ? 5 : 2;
    return node->unread_replies > 0 ? 4 : 1;
}

std::string GetColumnText(const item_node* node, int column) {
    if (!node) return "";
    const ArticleItem* a = node->item;
    if (!node->real) return column == 0 && a ? a->title : "";
    if (!a) {
        LogError("Article Item Should not be NULL in GetColumnText");
        return "";
    }
    switch (column) {
        case 0: return a->title;
        case 1: return a->from.display;
        case 2: return a->date;
        default: return "";
    }
}

}  // namespace cl
