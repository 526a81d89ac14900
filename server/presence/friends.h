// One user's friends list, ignore list and own user-group list, kept in the
// files of the contact list store. While the owner is logged in the lists are
// held in memory beside the login and every change is written at once; for
// an owner who is not logged in the file is read, changed and written back.
// Lists the held-list readers give (user_friends_read2, user_get_friends,
// user_get_sorted_friends, user_ignore_read2) belong to the login; every
// other list returned here belongs to the caller (user_friends_free).
#pragma once

#include "user_list.h"

#include <cstdint>

struct loggedin;
struct uinfo;
struct xmsg;

// What a login holds: the lists as read at its start, the sorted and trimmed
// copy of the friends list that pages show, and the queue of small notices.
// Kept in the logged-in record, so the owner's lists are one hash look-up away.
struct login_lists {
    int uid;
    const loggedin* rec; // the login these belong to
    uint64_t token;      // of the login they were read for
    user_list* friends;
    user_list* ignore;
    user_list* sorted;
    xmsg* xmsgs;
    int contact_due; // a contact time changed: friends.dat is written at the turn's end
};

// The lists of the local user's live login, read on first use; null when the
// user is not logged in. A new login of the user starts with fresh lists.
login_lists* user_login_lists(int uid);
void user_login_lists_drop(loggedin* r); // frees the record's lists
void user_login_lists_free_all(); // at shutdown
// Writes the friends lists whose contact times changed in memory (the loop's
// turn end): one write per user however many sends the turn held.
void user_friends_write_contacted();

// Friends.
user_list* user_friends_read(int uid);                 // user_friends_read_alt (uid, 0)
user_list* user_friends_read_alt(int uid, int tell);   // brought up to date; tell: changed names reach the client
int user_friends_write(int uid, const user_list* list); // friends.dat
int user_friends_set(int uid, const user_list* key, const user_list* entry); // 1 added, 0 replaced
int user_friends_add(int uid, int hid, int id, const char* display, const char* address);
void user_friends_del(int uid, int hid, int id, const char* text);
int user_is_friend(int uid, int hid, int id, const char* text);
void user_friend_contacted(int uid, int hid, int id, const char* text, int value);
user_list* user_friends_read2(int uid); // the login's list, or null
user_list* user_get_friends(int uid);
user_list* user_get_sorted_friends(int uid);
// For address contacts (id -3) an entry of id -3 whose address matches text
// by mail address or whose display is text exactly; else equal host id and id.
user_list* list_find_friend(user_list* list, int hid, int id, const char* text);
user_list* loggedin_find_friend(const loggedin* r, int hid, int id, const char* text);
user_list* user_list_dup(const user_list* list);
user_list* user_list_dup_trim(const user_list* list, int uid); // uid > 0: without the hidden friends
void user_build_sorted_and_trimmed_friends(login_lists* l);
// A friend of the logged-in owner by display (case-blind): 1 with its ids and,
// for an address contact, its address in address (5000 bytes, emptied first).
int user_friend_lookup(int uid, const char* name, int* hid, int* id, char* address);
int user_hide_friend(int uid, const user_list* e); // 1 when aged out of the owner's sorted list

// Full user names ("user-host").
char* uinfo_full_user_name(char* bf, const uinfo* u); // bf of 5000 bytes
int user_friends_add_user_names(int uid, user_list* list); // 1 when any entry changed
int user_friend_add_user_name(int uid, user_list* e);      // 1 when its address changed

// Batch adding, one batch at a time.
void user_add_friends_begin(int uid, int replace);
void user_add_friends_do_one(int hid, int id, const char* display, const char* address, int notify);
void user_add_friends_end();
// Local user names separated by ','; unknown names are skipped.
void user_add_friends_do(int uid, const char* names, int replace);

// Ignore list.
void user_ignore_add(int uid, int hid, int id, const char* text);
void user_ignore_del(int uid, int hid, int id, const char* text);
int user_is_ignoring(int uid, int hid, int id, const char* text);
user_list* user_ignore_read(int uid);  // from ignore.dat
user_list* user_ignore_read2(int uid); // the login's list, or null

// The owner's own list of user groups.
user_list* user_ugroups_read(int uid);
int user_ugroups_save(int uid, const user_list* list);
// 1 when the list is stored, 0 when its file could not be written (the old one stays).
int user_ugroup_set(int uid, int hid, int ugid, int flags, const char* name);
int user_ugroup_del(int uid, int hid, int ugid);
user_list* user_ugroup_find(int uid, int hid, int ugid); // a copy, or null

// Preferences as this module reads them; tests put their own reader in
// (null brings back the user's stored preferences).
void user_friends_set_pref_reader(const char* (*fn)(int uid, const char* name));
int user_friends_pref_true(int uid, const char* name);
