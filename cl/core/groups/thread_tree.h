// A discussion window's threaded tree without widgets: the links of every
// listed article to the article it answers and to its thread start (a reply
// takes the place of a thread start that is not held), the tree nodes built
// from them, unread replies counted up the reply chains, the first expanded
// state, the sort by article number in either direction, the column texts
// and state icons of a row. The window's view mirrors the rows after every
// rebuild (OnRowsChanged).
#pragma once

#include "core/discussion_items.h"
#include "core/prefs.h"

#include <cstdint>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace cl {

// One node of the tree; its item_node's tree_node points back to it.
struct thread_row {
    item_node* data = nullptr;
    thread_row* parent = nullptr;  // null: a top-level node
    std::vector<thread_row*> children;
    std::string text;  // the node's own text (the row is drawn from the article)
    int image_index = -1;
    int selected_index = -1;
    bool expanded = false;
};

class ThreadTree {
public:
    explicit ThreadTree(DiscussionItems& items);
    ~ThreadTree();
    ThreadTree(const ThreadTree&) = delete;
    ThreadTree& operator=(const ThreadTree&) = delete;

    DiscussionItems& items;  // item_nodes, last_node, article_count, min_rating
    int recent_first = 0;    // nonzero: highest number first on every level
    int in_do_lang = 0;      // above 0: icons stay as they are
    bool adding_items = false;
    std::vector<thread_row*> top;  // the top level, in display order
    // The rows were made anew (or all went); the view rebuilds its nodes.
    std::function<void()> OnRowsChanged;

    item_node* FindItem(int number) const;
    bool FindFalseItem(int value) const { return FindFalseItem2(value) != nullptr; }
    item_node* FindFalseItem2(int value) const;

    // The rebuild: the four steps below in order. Returns the row of the
    // article numbered current (when above 0) to select again, or null.
    thread_row* FullAddItems(bool show_ratings, int current);
    void RemoveLowRated(bool show_ratings);
    void CreateFalseLinks();
    void CreateLinks();
    thread_row* AddItems(int current);

    void AddUnreadReply(item_node* node, bool add);
    bool ItemCheckImage(item_node* node);
    // Every level ordered by GroupItemCompare with recent_first.
    void Sort();
    void ToggleRecentFirst();
    // A click on an article header section: only "Date" (translated) acts:
    // the order reverses, and the preference is stored and sent. True when it acted.
    bool DateSectionClick(const std::string& section_text);
    // The Date section's sort arrow: 1 highest first, 2 lowest first.
    int DateArrowKind() const { return recent_first ? 1 : 2; }
    // Forgets every row (the nodes stay listed); the view is told.
    void ClearRows();
    // Frees every item_node and row (DiscussionItems::DeleteItems, rows first).
    void DeleteItems();

    // Every row, parents before their children, in display order.
    std::vector<thread_row*> TreeOrder() const;
    std::vector<item_node*> TreeOrderNodes() const;
    static thread_row* RowOf(const item_node* node) { return node ? static_cast<thread_row*>(node->tree_node) : nullptr; }
    // Expansion followed by the user: a collapsed row's node is no longer
    // expanded; an expanded row whose node was not yet marked is marked and
    // should open its whole subtree (true).
    void NodeCollapsed(thread_row* row);
    bool NodeExpanded(thread_row* row);

private:
    void AddItem(item_node* node);
    int CountNodes() const;
    std::vector<std::unique_ptr<thread_row>> rows_;
    int walk_limit_ = 0;  // upward walks stop after as many steps as nodes
};

// A check item of the Options menu and the preference it stores.
struct view_option {
    const char* caption;
    const char* shortcut;  // "" none
    std::uint8_t TPreferences::*pref;
    bool inverse;  // the preference holds the opposite of the check mark
    bool reload;   // a list filter: the list is asked for again
};
const std::vector<view_option>& ViewOptions();
bool ViewOptionChecked(const view_option& option);
// The check mark after the click stored in the preference and every
// preference sent; true when the list is to be emptied and asked again.
bool ViewOptionClick(const view_option& option, bool checked);
// "Show Ratings": the preference flipped and every preference sent.
void ShowRatingsPrefToggle();

// Negative when a comes first: ascending article numbers, reversed when descending.
int GroupItemCompare(const thread_row* a, const thread_row* b, int descending);
// 0 not real (or none), 1 unread, 2 read, 4 unread with unread replies, 5 read with unread replies.
int GetItemImageIndex(const item_node* node);
// 0 Subject, 1 From, 2 Date; a placeholder entry has its subject only.
std::string GetColumnText(const item_node* node, int column);

}  // namespace cl
