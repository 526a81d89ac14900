// The pages of a browser user's frame set after login (the top page, the
// subscribed groups, the quick menu), the poll that the frame set sends
// again and again to learn of news, the record of the client and address a
// user logs in with, reloading the current user's record after a change, and
// a few small commands and test aids.
//
// The poll answer with nothing new is one page shared by every user: it is
// rendered once, without any session value, and kept until the settings are
// reloaded (cmd_free_popup_sub_cache in cmd.h).
#pragma once

struct chan;
struct uinfo;

// Command r_popup_sub: the news of the channel's user, or the shared page.
void r_popup_sub(chan* c);
void cmd_create_popup_sub_cache(); // renders "popup_sub.htm" once into the shared page
const char* cmd_popup_sub_cache(); // the shared page, null when none is kept

void cmd_main();                   // commands cmd_top, cmd_main_window: the top page after login
void cmd_show_subscribed_groups(); // command cmd_list_groups
void cmd_quick_menu();             // command quick_menu
void cmd_update(chan* c);          // command cmd_update: "update.htm"
void cmd_waiting(chan* c);         // command cmd_waiting: what is waiting for the user

// True when the user must complete the account form before anything else.
int cmd_must_setup(const uinfo* u);
// Makes the stored record of (hid, uid) the current one again (and the
// current channel's); the current record is none when it does not exist.
void cmd_reload_inf(int hid, int uid);
void cmd_reload_cur_inf();
// Records the client type (unless address_only) and the address of the
// current local user; the user store is written only when either changed.
void cmd_save_client_type_and_ip(chan* c, int address_only);

void cmd_web_login(chan* c); // command web_login: the login page
// Command cmd_show: one of the pages that may be shown by name.
void cmd_show(chan* c);
void cmd_u_invite(chan* c); // command u_invite: an empty reply

// Test aids, refused while the setting testing is off.
void cmd_atest(int n); // "test/atest<n>.htm"
void cmd_btest(int n); // "test/btest<n>.htm"
void cmd_bounds_test();
void do_test(); // appends a fixed page to the reply
