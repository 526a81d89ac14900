// User commands.
#pragma once

#include "cmd_account.h"   // account commands, cmd_can_create_account
#include "cmd_user_form.h" // the account form, cmd_user_setup and cmd_user_setup_data

struct chan;
void cmd_nocmd(chan* c);          // a word nobody took: the request-error answer
void cmd_user_check_input_vars(); // applies the set_user_pref_ values of the request to its local user

struct uinfo;
// The name of a state with the user's status message and last-online age (record optional).
const char* state_text(int state, const uinfo* u);
// Seconds since the user was really last online (at least 1); 0 with no time kept, -1 without a record.
int cmd_online_ago_real(const uinfo* u);
// The template value name with the details text for a desktop client of that
// version (full: every field the viewer may see).
void cmd_tpl_set_user_details3(const char* name, const uinfo* u, int client_version, int full);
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
