// Changing the friends list from forms: one entry edited by the desktop
// client (asking a user's own server for his id when he is remote), the
// rows of the friends page, the users ticked on a search page and every
// local user at once; and the host command that names a user by id.
#pragma once

struct chan;
struct loggedin;

extern loggedin* add_all_friends_info; // the login whose list cmd_add_all_friends fills

void cmd_set_friend(chan* c);
// remote: 1 when the user's server answered, with its user id (0 unknown, -1 unreadable) and user name.
void cmd_set_friend_do(chan* c, int remote, int remote_uid, const char* remote_name);
int cmd_set_friend_cb(int ok, int tag, int send, const char* saved, const char* answer);
void cmd_delete_friends(chan* c, int second_page);
void r_friends_add(chan* c);
void cmd_add_all_friends(chan* c);
struct uinfo;
int cmd_add_all_friends_do(uinfo* u); // one local user added
void cmd_remote_host_get_uname();
