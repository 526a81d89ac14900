// The user search: the result pages from which users are picked as friends or
// as members of a group or user group, and the page of one's own friends used
// when choosing users.
#pragma once

struct chan;

// Set around a search shown on an administrator page, cleared afterwards.
void set_admin_user_search(int flag);
// Runs a search from the form and shows its page; reset starts at the first result.
void r_search_user(chan* c, int reset);
void cmd_search_friends(); // the friends page
