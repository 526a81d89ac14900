// The user search: the result pages from which users are picked as friends or
// as members of a group or user group, and the page of one's own friends used
// when choosing users.
#pragma once

struct chan;
struct user_search;
struct user_list;

extern int admin_user_search;          // the search is shown on the administrator's user page
extern user_search* search_results;    // the record whose rows are being shown
extern user_list* search_friends_list; // the friends whose rows are being shown

// Set around a search shown on an administrator page, cleared afterwards.
void set_admin_user_search(int flag);
// Runs a search from the form and shows its page; reset starts at the first result
// (the desktop client keeps its from).
void r_search_user(chan* c, int reset);
// Acts on the button pressed on a result page (administrators: change_page).
void r_search_user_cmd(chan* c, int reset, int admin);
void r_search_user_up(chan* c);   // one page back
void r_search_user_down(chan* c); // one page forward
void r_search_user_done(user_search* s); // shows the page of a finished search and frees it
// The master's answer to a forwarded search (the request text kept as saved).
int r_search_user_wait_done(int ok, int tag, int send, const char* saved, const char* answer);
void cmd_search_friends(); // the friends page
void cmd_set_invite_ref(); // invite_ref for users who may invite
void cmd_set_search_is_up();
void cmd_set_search_is_down();
// A link under name that runs the search again with word.
void cmd_set_search_ref(const char* name, const char* word, const user_search* s);
void r_search_user_old(); // the earlier search page
