// Finding discussion groups and chat rooms: the search page with its paged,
// sorted results, and subscribing to the groups ticked on it.
#pragma once

struct chan;
struct gdat;

constexpr int GROUP_SEARCH_MAX = 5000; // matching groups considered by one search

void r_search_group(chan* c, int admin); // the search page with its results
// The same page steps for any caller: from moved by step pages, the rows of
// group_search_do (forum, admin, uid), then the page file shown.
void group_search_page(int forum, int admin, int uid, int step, const char* page);
void r_search_up(chan* c);               // the page before
void r_search_down(chan* c);             // the page after
void cmd_subscribe_groups(chan* c);      // subscribes the user to the ticked rows
// 1 when the current user may subscribe to the group: a known live group of
// a kind he uses, and readable by him when it is this server's.
int cmd_may_subscribe(int hid, int gid);

// Runs the search of the form into the module's rows and keeps only the
// requested page; the number of its rows. forum: discussion groups of this
// server only (user 0 for the public list); admin: no property filter.
int group_search_do(int forum, int admin, int uid);
void group_search_free();
void group_search_set_showing_forums(int on); // the web forum list is being shown
void r_search_cb(const char* block);          // one block per row of the page
// The order of two rows under the running search's sort code (qsort style).
int group_search_compare(const gdat* a, const gdat* b);
