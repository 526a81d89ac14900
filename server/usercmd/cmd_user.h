// User commands.
#pragma once

struct chan;
void cmd_nocmd(chan* c);          // a word nobody took: the request-error answer
void cmd_user_check_input_vars(); // applies the set_user_pref_ values of the request to its local user

// 1 when this request may create an account, else 0 with the reason in why (5000 bytes); until account commands are built, 0.
int cmd_can_create_account(chan* c, char* why);
struct uinfo;
// The name of a state with the user's status message and last-online age (record optional).
const char* state_text(int state, const uinfo* u);
// Seconds since the user was really last online (at least 1); 0 with no time kept, -1 without a record.
int cmd_online_ago_real(const uinfo* u);
// The template value name with the details text for a desktop client of that
// version (full: every field the viewer may see).
void cmd_tpl_set_user_details3(const char* name, const uinfo* u, int client_version, int full);
// The account-form field lines for the current user's client; until user commands are built, none.
void cmd_user_setup_data();
// Blocks that list the user's friends and ignored users (the desktop
// client's update page, the groups page); until the friend commands are
// built, no rows.
void r_friends_cb(const char* block);
void r_ignore_cb(const char* block);

// Friend blocks for desktop clients (the friends commands module).
struct user_list;
// 1 when c is a held update request and the block went out on it.
int cmd_send_friends_push(chan* c, int hid, int uid, const char* display, const char* email, int state, int ago,
                          const char* message);
const char* cmd_friend_msg(int hid, int uid, const char* display, const char* email, int state, int ago,
                           const char* message, int client_version);
const char* cmd_friend_alt_uid_str(const user_list* e); // the id text of an address contact

// The account form of user u on channel c (a first login that must complete
// it passes three zeros); until user commands are built, nothing is shown.
void cmd_user_setup(chan* c, uinfo* u, int a, int b, int d);
