// Article list pages of discussion groups: the frame and menu pages, the
// page of article (or attached-file) rows with its paging, order and
// filters, the thread page, the visibility rules every article page keeps,
// the article counts of group lists, the list word filter, the visit record
// and the list options a page posts back.
#pragma once

struct chan;
struct gdat;
struct idx;

// The list being built (one request at a time); the file list and the
// article page share them.
extern int group_gid;         // group of the page being built
extern int group_thread_item; // anchor article of a thread page
extern int page_top;          // where the scan starts (form field page_top)
extern int isup, isdown, is_top_page; // set by the paging commands, cleared by the list

// ---- Commands ----
void cmd_group_list(chan* c);               // frame page g_frame.htm
void cmd_group_menu(chan* c);               // menu frame of the group
void cmd_group_items(chan* c, int show_options); // list page of the form's gid
void cmd_group_items_for(chan* c, int gid, int show_options);
void r_group_page_up(chan* c);
void r_group_page_down(chan* c);
void r_group_page_top(chan* c);
void cmd_group_change_order(chan* c, int thread); // toggles discussion_recent_first
void cmd_thread_items(chan* c, int show_options);
void cmd_thread_items_do(chan* c, int show_options, int gid, int anchor);
void cmd_thread_contents();                 // answers with an empty reply
void cmd_group_test_scan(chan* c);          // administrator: reads every index record

// ---- Visit record and posted options ----
void cmd_subscribeg(int gid);               // records the current user's visit to the group
void cmd_subscribe();                       // the same for the form's gid
void cmd_check_group_options_changing();    // saves notice switches and list options of the form

// ---- Preferences of the current user ----
int cmd_show_group_recent_first();
int cmd_user_thread_items();                // threads wanted (always for users of other servers)
int cmd_user_item_self();                   // local user showing articles in the list window
int cmd_group_show_ratings(int gid);

// ---- Visibility ----
int cmd_get_old_time(int hid, int uid);     // hide-old interval in seconds, 0 for none
// True when the article is hidden from user hid, uid as too old.
int cmd_item_hide_old(int gid, const idx* r, int hid, int uid);
// True when the current user may see the article: not too old, and accepted
// unless the user is its poster.
int cmd_can_see_article(int gid, const idx* r);

// ---- Counts for group lists ----
int cmd_group_get_num_items_int(const gdat* g, int since);
const char* cmd_group_get_num_items(const gdat* g);        // "12" or "12?" (temporary text)
const char* cmd_group_get_num_new(const gdat* g, int since);

// ---- Word filter of list searches ----
void cmd_search_start(const char* text, int match_all); // up to 10 words of 99 characters
int cmd_search_match(const char* text);                 // every text passes an empty filter

// ---- Steps of the list pages ----
struct thread_node;
void cmd_show_g_items(int gid, int show_options, int files); // page values, then g_items.htm
void cmd_group_items_cb_prepare(int start, int dir, int show_read, int unmoderated_only, int unread_threads_only,
                                int watched_only, int show_ignored, int files);
int cmd_thread_items_cb_prepare();          // 0 when the anchor is gone (failure shown)
// Adds r in front of *list unless it waits for acceptance and the user is neither moderator nor poster.
int cmd_thread_add(thread_node** list, const idx* r, int read, int moderator, int watched, int ignored);
void cmd_group_items_cb(const char* block); // row callback: shows the prepared list, then frees it
void cmd_thread_show(thread_node* list, const char* block); // one row per entry; frees the list
