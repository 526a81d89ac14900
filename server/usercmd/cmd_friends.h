// Friends and ignore list commands: the friends pages and their script
// lists, the friend lines of the desktop client's update data, the friend
// data text and push block, and the contacted marks the client sets.
#pragma once

struct chan;
struct user_list;

// Friend data text for a client of that version, into bf (5000 bytes); bf returned.
char* cmd_friend_data_msg(char* bf, int hid, int uid, const char* display, const char* address, int state,
                          int online_ago, const char* status_message, int client_version);
// The same with the friend's state, status message and time since online as known now.
char* cmd_friend_data_msg2(char* bf, int hid, int uid, const char* display, const char* address, int client_version);
// Alternative id of an address contact, and the same as "z%d" (static buffer).
int cmd_friend_alt_uid(const user_list* e);

void cmd_set_friend_data(const user_list* e);
int set_friends_lists(); // 1 when the friends list values were set (at least one friend)

// Repeated sections of the friends pages and the update data.
void cmd_friends_cb(const char* block);
void cmd_friends2_cb(const char* block);
void cmd_friends2_cb1(const char* block);
void cmd_friends2_cb2(const char* block);
void r_friends_cb(const char* block);
void r_ignore_cb(const char* block);

// A looked-up user turned out not to exist: drop him from the current user's friends.
void cmd_delete_if_friend(int hid, int uid);

// Command handlers.
void cmd_friends(chan* c);
void cmd_friends2(chan* c);
void cmd_friends_add(chan* c);
void cmd_add_friend_and_do(chan* c);
void cmd_friends_add2(chan* c, int show_result);
void cmd_friends_del(chan* c);
void cmd_del_friend(chan* c);
void u_ignore_add(chan* c);
void u_ignore_del(chan* c);
void cmd_set_contacted();
