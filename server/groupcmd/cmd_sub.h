// The user's own groups on pages: the list of his subscribed discussion
// groups and chat rooms (with show_find_groups off also every other group he
// may read), sorted discussions first and by title, shown through block
// callbacks; the desktop client's subscription data, the browser's main
// frame, and the commands that change subscriptions. The list itself and its
// callbacks are declared in cmd_group.h.
#pragma once

struct chan;
struct gdat;

int sub_list_sort();                          // sorts the list; 1
int sub_compare(const gdat* a, const gdat* b); // 1 when a may stand before b
void r_sub_cb2(int discussions, int chats);   // one block per entry of that part of the list
// The desktop client's line of one group (client version given).
const char* sub_group_data_line(const gdat* g, int hid, int gid, int sendmail, int send_im, int auto_open,
                                int last_item, int version);
void cmd_check_show_groups();                 // with show_groups: the list and its callbacks
void cmd_check_show_groups_done();
void cmd_main2(chan* c);                      // main_frame2.htm
void cmd_sub_set(chan* c);                    // one subscription
void cmd_sub_save(chan* c);                   // the subscription list page
