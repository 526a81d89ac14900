// User groups: the server-wide store ugroups.dat with its index, and the
// member list of each group (members.txt in the group's own folder).
//
// ugroups.dat in the data root: int32 version 3, int32 record size 224, then
// the 224-byte records in the order they were added (native byte order). A
// record with the deleted bit stays in the file, outside the index, until the
// next compaction. An older file with 56-byte records is converted when the
// index is built. Rewrites go through ugroups.new and ugroups.old.
//
// Member lists: ugroups/u{ugid/10000}xxxx/u{ugid/100}xx/{ugid}/members.txt, a
// line "5", then "hid:uid:flags:name" per member (only the first three ':'
// split); members.old is read when members.txt is missing, and the binary
// members.dat (version 4) when neither text file exists. Every list handed
// out belongs to the caller, who frees it with umember_list_free.
#pragma once

#include <cstdint>
#include <cstdio>

// Group flags (bit numbers).
constexpr int UGROUP_PUBLIC = 0;
constexpr int UGROUP_NON_MEMBERS_CAN_FIND = 1;
constexpr int UGROUP_AUTO_SUB = 2;
constexpr int UGROUP_DELETED = 3;
constexpr int UGROUP_ADD_FRIENDS = 4;
constexpr int UGROUP_RESTRICTED_COMMUNICATION = 5;

// Member flags (bit numbers); the same value is kept in the member's own list.
constexpr int UMEMBER_RECEIVE = 0;
constexpr int UMEMBER_CAN_SEE = 1;
constexpr int UMEMBER_CAN_FIND = 2;
constexpr int UMEMBER_CAN_SEND_TO = 3;
constexpr int UMEMBER_CAN_VIEW_MEMBERS = 4;
constexpr int UMEMBER_CAN_CHANGE_RECEIVE = 5;
constexpr int UMEMBER_CAN_REMOVE_SELF = 6;
constexpr int UMEMBER_CAN_CHANGE_UGROUP = 8;
constexpr int UMEMBER_NESTED_GROUP = 9;
constexpr int UMEMBER_CHANGED = 10;
constexpr int UMEMBER_DELETED = 11;
constexpr int UMEMBER_PERSONAL = 12;
constexpr int UMEMBER_OWNER_MARK = 13;

constexpr int UGROUP_VERSION = 3;
constexpr int UGROUP_RECORD_SIZE = 224;
constexpr int UGROUP_OLD_RECORD_SIZE = 56;
constexpr int UGROUP_NAME_SIZE = 200;
constexpr int UMEMBERS_VERSION = 5;
constexpr int UMEMBERS_OLD_VERSION = 4;
constexpr int UMEMBER_NAME_SIZE = 100;
constexpr int UMEMBER_EMAIL_UID = -3; // uid of an e-mail member

// One group: the 224-byte record of ugroups.dat as it lies in the file.
struct ugroup {
    char name[UGROUP_NAME_SIZE]; // NUL-terminated, at most 199 characters
    int32_t hid;                 // owning server (the local host id in this file)
    int32_t ugid;                // 1 or more once stored; 0 while being created
    int32_t flags;               // group flags above
    int32_t reserved1;           // 0 when created, carried unchanged
    int32_t creator;             // local owner's uid; 0 or less: none
    int32_t reserved2;
};
static_assert(sizeof(ugroup) == UGROUP_RECORD_SIZE, "ugroups.dat record layout");

// One index entry per live record, newest first.
struct ugindex {
    int hid, ugid;
    long pos;  // byte offset of the record in ugroups.dat
    int flags; // the record's flags at the last add or set
    ugindex* next;
};

// One member entry; lists are singly linked in file order.
struct umember {
    char name[UMEMBER_NAME_SIZE]; // display name, "New Members", or an e-mail address
    int hid;
    int uid;   // 1 or more a user, 0 the default entry, -3 an e-mail member
    int flags; // member flags above
    umember* next;
};

inline int ugroup_flag(int flags, int bit) { return (flags >> bit) & 1; }

// ---- Store ----

void ugroup_init(); // builds the index and the filters (start-up, after the host-id change)
void ugroup_create_filters(); // rebuilds the filter names (defined with the recipient filters)
void ugroup_free(); // frees the index and filters, closes the read handle
// Rewrites ugroups.dat and every member list for a new local host id; before ugroup_init.
void ugroups_change_hid(int old_hid, int new_hid);
void ugroup_remove_deleted(); // compaction when groups were deleted (every 60 s)
int ugroups_remove_deleted_now(); // rewrite without deleted records; 1 or 0
int ugroups_resize();             // the same rewrite, converting 56-byte records
// Rewrites the file (old_hid -1: no host-id change); the caller rebuilds the index. 1 or 0.
int ugroups_rewrite(int old_hid, int new_hid);

// The record of the local group ugid into the caller's buffer; null when
// there is no such group or the read fails.
ugroup* ugroup_get(int ugid, ugroup* g);
// The same into a byte buffer of at least 224 bytes (the record begins with its name).
const char* ugroup_get(int ugid, char* bf);
ugroup* ugroup_get2(long pos, ugroup* g); // the record at byte offset pos
int ugroup_set(const ugroup* g); // writes a changed record in place; 0 when unknown or failed
int ugroup_add(const ugroup* g); // in place when indexed, else appended; 1 or 0
// Takes back the record of a group that ugroup_add just appended (cut off the
// end of the store, or marked deleted when others follow it); 1 when done.
int ugroup_undo_add(int hid, int ugid);
// A new record in the module buffer (valid until the next call): local host,
// ugid 0, the name, public bit when asked.
ugroup* ugroup_create_temp(const char* name, int is_public);
// Makes and stores a complete group with its first member list; the record
// (module buffer), or null when it could not be stored.
ugroup* ugroup_create(int creator_uid, const char* name, int is_public);
int ugroup_set_name(ugroup* g, const char* name); // 1 when the name changed
int ugroup_tell_reload(int hid, int uid);         // tells a local user's client to reload its groups
int ugroup_set_creator_flags(int flags);          // the owner rights added to flags
int ugroup_num_deleted();                         // deleted records since the index was built

// Index.
ugindex* ugindex_get();
ugindex* ugindex_find(int hid, int ugid);
long ugindex_findpnt(int hid, int ugid); // pos, or -1
void ugindex_add(const ugroup* g, long pos);
void ugindex_set(ugindex* e, const ugroup* g);
void ugindex_delete(int hid, int ugid);
void ugindex_free();
void ugindex_build();

FILE* ugroup_file_open(); // the shared read handle, opened when none is
void ugroup_file_close();

// ---- Member lists ----

// Paths, each in a buffer of its own valid until the same function runs again.
const char* ugroup_directory(int ugid);
const char* ugroup_members_file(int ugid);
const char* ugroup_members_new_file(int ugid);
const char* ugroup_members_old_file(int ugid);
const char* ugroup_members_file_version4(int ugid);

umember* ugroup_members_get(int ugid);            // null when no file, wrong version or no member
int umembers_save(int ugid, umember* list);       // 1 or 0; an empty list removes the files
int ugroup_max_members();                         // 10000
int ugroup_member_decode(const char* line, umember* e); // 1, or 0 for a line to skip
int ugroup_member_encode(char* bf, umember* e);   // bf of 5000 bytes; cuts e's name at CR/LF

umember* umember_create(int hid, int uid, const char* name, int flags);
umember* umember_dup(const umember* e);
umember* ugroup_find_member(umember* list, int hid, int uid, const char* name);
umember* umember_find(umember* list, int hid, int uid, const char* name);
int ugroup_member_equal(const umember* e, int hid, int uid, const char* name);
int ugroup_members_equal(const umember* a, const umember* b);
int umember_list_size(const umember* list);
void umember_list_free(umember* list);
void umember_list_show(const umember* list);
void umembers_clear_changed(umember* list);
void ugroup_members_change_hid(int ugid, int old_hid, int new_hid);

umember* ugroup_create_default_member();
umember* umember_get_default_member(const ugroup* g, umember* list);
int umember_default_flags(const ugroup* g, umember* list);
umember* ugroup_create_owner(int hid, int uid, const char* name, int receive);
umember* umember_get_owner(const ugroup* g, umember* list, int hid, int uid, const char* name);
int umember_is_only_admin(const umember* list, int hid, int uid);
umember* ugroup_create_temp_members(int hid, int uid, const char* name, int receive, umember* list);

// 1 when the user is a member of this host's user group ugid (receiving: one
// who gets its messages); defined with the recipient filters.
int ugroup_is_member(int ugid, int hid, int uid, int receiving);
