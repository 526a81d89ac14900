// Contact lists of a local user, each a text file in the user's folder: the
// friends list friends.dat, the ignore list ignore.dat (both one format) and
// the user's own list of user groups ugroups.dat. The entry is shared with
// recipient and search-result lists. Lists are singly linked, newest first
// where entries are added; every text of an entry is its own copy.
//
// friends.dat and ignore.dat: a line "100", then per entry
// hid|id|display|address|hot_key|flags|contacted|spare|gateway_flag|gateway_subscribed
// with display and address line-escaped and "0" for no address.
// ugroups.dat: a line "100", then per entry hid|ugid|flags|0|0|name.
// Fields are split at every '|', so an empty field stays a field. Files are
// replaced whole.
#pragma once

constexpr int USER_LIST_ADDRESS_ID = -3; // id of an address contact (no user record)

struct user_list {
    int hid;
    int id;               // user id, user-group id, or USER_LIST_ADDRESS_ID
    char* display;        // display name; ignore list: the address when one was given; group name
    char* address;        // full user name or the address; null when none
    user_list* next;
    int flags;            // friends: bit 0 tell when online, bit 1 when offline; groups: membership flags
    int hot_key;          // 0 none
    int contacted;        // time of the last contact, or mark 0, 2 (never recent) or 3 (always recent)
    int spare;
    int gateway_flag;     // kept for the Jabber gateway
    int gateway_subscribed;
};

// Temporary entries (not owned texts, not freed): the six integers are -1,
// "not given", which a set leaves as stored and a new entry stores as 0.
void friend_temp_create(user_list* e, int hid, int id, const char* display);
void friend_temp_create2(user_list* e, int hid, int id, const char* display, const char* address);

// List files by path.
user_list* user_list_read(const char* path);              // friends/ignore; empty when missing
int user_list_write(const char* path, const user_list* list); // 1, or 0 with the old file kept
user_list* user_list2_read(const char* path);             // user groups
int user_list2_write(const char* path, const user_list* list);
// 1 when the file holds the contact: with id -3 any line whose address
// matches text by mail address, else a line of equal host id and id.
int user_list_contains(const char* path, int hid, int id, const char* text);
int user_list_set4(const char* path, const user_list* key, const user_list* entry); // user_list_set3 on the file
int user_list_del2(const char* path, int hid, int id, const char* text);            // user_list_del3 on the file
int user_list2_set(const char* path, int hid, int id, int flags, const char* name); // user_list2_set2 on the file
int user_list2_del(const char* path, int hid, int id); // 1 when the first such entry was removed
int user_list_change_hid(const char* path, int old_hid, int new_hid); // 1
int user_list_max_size();  // entries written to a friends/ignore file
int user_list2_max_size(); // entries written to a user-group file

// Lists in memory.
// Sets the contact that key names to the values of entry (integers -1 kept):
// 1 when a new entry was added at the head, 0 when one was replaced. An
// entry that already has entry's identity goes first, so none is doubled.
int user_list_set3(user_list** head, const user_list* key, const user_list* entry);
int user_list_set2(user_list** head, const user_list* entry);
// 0 when an entry of that host id and id got the name and flags, else 1 after a new one at the head.
int user_list2_set2(user_list** head, int hid, int id, int flags, const char* name);
// Removes the first entry of equal host id and id (for id -3 also with a
// display or address matching text by mail address); 1 when one went.
int user_list_del3(user_list** head, int hid, int id, const char* text);
user_list* user_list_find(user_list* list, int hid, int id);
// 1 for "hid:uid" (no '@', one ':', both numbers 1 or more), with the numbers stored.
int user_friend_parse_id(const char* text, int* hid, int* id);
// Equal host id and id, and for id -3 the display exactly.
int user_friend_match(const user_list* e, int hid, int id, const char* display);
// For two address contacts text matches display or address by mail address; else equal host id and id.
int user_friend_equal(int hid, int id, const char* text, const user_list* e);

// New entries (next empty, texts copied).
user_list* user_list3_create_entry(int hid, int id, int flags, const char* display, const char* address, int hot_key,
                                   int contacted, int spare, int gateway_flag, int gateway_subscribed);
user_list* user_list_create_entry(int hid, int id, const char* display); // contacted now
user_list* user_list2_create_entry(int hid, int id, int flags, const char* name); // contacted now
void friends_list_add2(user_list** head, const user_list* temp);
void friends_list_add(user_list** head, int hid, int id, const char* display, const char* address);
void friends_list2_add(user_list** head, int hid, int id, int flags, const char* name);
user_list* friend_dup(const user_list* e); // without the address

// Ascending by display, case-blind; of equal names the later one first.
user_list* user_friends_sort(user_list* list);
void user_friend_free_one(user_list* e);
void user_friends_free(user_list* list); // null allowed

int friend_tell_online(const user_list* e);
int friend_tell_offline(const user_list* e);
void friend_set_tell_online(user_list* e);
void friend_set_tell_offline(user_list* e);
