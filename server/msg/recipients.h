// Recipients of a message as four parallel tables (group flag, host id, user
// id, display text), read from a send form, from hidden preset recipients
// ("special users") or from the recipient lists of a stored message; and the
// full user names ("user-host") that messages, logs and answers show.
#pragma once

struct qmalloc_pool;
struct uinfo;
struct umsg;

constexpr int RECIP_TABLE_MAX = 1000; // tables of the send command and the typing lines
constexpr int RECIP_STORED_MAX = 100; // tables of stored messages and special users
constexpr int RECIP_EXTRA_MAX = 99;   // names typed into extra_display

// The recipients of the current form into tables of RECIP_TABLE_MAX entries;
// limit counts the numbered form slots (max_msg_to). Returns the count, 0 for
// none, -1 for too many (over limit, or tables full). Texts come from pool.
int cmd_parse_incoming_form_recipients(int* groups, int* hids, int* uids, char** displays, int to_filter,
                                       qmalloc_pool* pool, int limit);
// Splits extra_display into at most max entries (quoted names keep their
// commas); entries are copied into pool. Returns the count.
int recip_split_extra(const char* text, char** out, int max, qmalloc_pool* pool);

// 1 when the sender may send to every local user group in the tables; else 0
// with the refusal in err (5000 bytes).
int ugroup_send_check(int n, const int* groups, const int* hids, const int* uids, char* const* displays, char* err);

// Special users: form fields special_user_0, _1 ... "%d_%d_%d_%s"; displays
// point into the form values. Returns the count read (at most limit).
int cmd_parse_special_users(int* groups, int* hids, int* uids, const char** displays, int limit);
// Sets the template value special_user_values (at most 4999 characters).
void cmd_set_special_users(const int* groups, const int* hids, const int* uids, const char* const* displays, int n);
void cmd_set_special_user(int group, int hid, int uid, const char* display);
void cmd_reset_special_users();

// Splits the comma lists of a stored message in step (display list modified
// in place; displays point into it). Returns the count (at most limit).
int cmd_parse_msg_recipients(const char* hid_list, const char* uid_list, const char* group_list, char* display_list,
                             int* groups, int* hids, int* uids, char** displays, int limit);

// The recipients of a stored message, each display an allocated copy
// (cmd_free_msg_recipients). Returns the count (at most limit).
int cmd_msg_get_recipients(const umsg* m, int* groups, int* hids, int* uids, char** displays, int limit);
void cmd_free_msg_recipients(char** displays, int n);
// Special users of up to RECIP_STORED_MAX recipients of the message.
void cmd_msg_set_special_values(const umsg* m);

// Full user names into bf (5000 bytes); bf returned.
char* cmd_full_username(char* bf, int hid, int uid);
char* cmd_full_username2(char* bf, const uinfo* u);
