// Details of a user as pages and the desktop client show them: the labelled
// value list, the state text, the rating summary, the template values and
// rows built from them, the e-mail references, and users named by text.
#pragma once

struct uinfo;
struct pair;
struct user_list;

// The record whose details the current page shows (cmd_user_details_cb reads it).
extern const uinfo* user_details_inf;
// The sorted friends list the compose page shows through user_list_friends_cb.
extern user_list* user_list_friends;

// The labelled values of a record in display order (label, value, key in
// extra; a few have no key); the caller frees it (pair_free). Null for none.
pair* cmd_uinfo_to_pair(const uinfo* u, int full);
// 1 when the current user may see u's details; a copy (a search result)
// is judged by the user's own record when this server holds it.
int cmd_can_view_details(const uinfo* u);
// The rating text of a user's discussion posts into bf (5000 bytes), or "".
char* cmd_user_post_rating_info(char* bf, const uinfo* u);
// hid, uid, e-mail references and the details rows of the user page.
void cmd_tpl_set_user_details(const uinfo* u);
// The named value with the details text for that client version, full details.
void cmd_tpl_set_user_details2(const char* name, const uinfo* u, int client_version);
void tpl_set_email(const uinfo* u);     // email and the e-mail references; null: empty
void tpl_set_email_ref(const uinfo* u); // email_ref_simple and email_ref
void cmd_user_details_cb(const char* block); // one row per details entry of user_details_inf
void user_list_friends_cb(const char* block); // one row per friend with friend_name
// A user named by text ("name", "host:name", "name-host"): 1 with the host id
// and the name (bf of 5000 bytes); 0 for an unknown host or local user.
int parse_full_user_name(const char* text, int* hid, char* bf);
// 1 when the ids of the named user are known: a local user, or a number on another host.
int cmd_full_name_to_uid(const char* text, int* hid, int* uid);
// The online state of a friend entry of owner uid (gateways for addresses).
int friend_state_get(int owner_uid, int hid, int uid, const char* text);
