// Group membership: the member records of a group's members.dat, the cache
// that holds one group's records, the rights that follow from a record and
// the group, the default membership (also for groups on other servers), the
// read, rating, watch and ignore marks, and the removal of given-up members.
//
// members.dat: a native-order 32-bit version word (the record size, 728),
// then the records back to back. Files of older record sizes (word 100: 200
// bytes, 101: 332 bytes, any other word of 100 or more: that size) are
// converted when opened; a word below 100 is an invalid file.
//
// Pointers into the cache stay valid only until it is reloaded, grown or
// freed; copy what you keep.
#pragma once

#include <cstddef>
#include <cstdint>

struct uinfo;
struct gdat;
struct idx;
#include <cstdio>

constexpr int MEMBER_SIZE = 728;          // record size and version word of members.dat
constexpr int MEMBER_OLD_VERSION = 100;   // 200-byte records without marks
constexpr int MEMBER_OLD_VERSION2 = 101;  // 332-byte records with the read window only
constexpr int MEMBER_MAP_BYTES = 128;     // bytes of one sliding bitmap (1024 positions)

// A user's standing in one group: its layout is the file's (native order, no
// padding; the asserts below hold every offset).
struct member {
    int32_t reserved0;
    int32_t hid, uid;           // the user
    char reserved1[8];
    char send_im;               // new articles wanted as instant messages
    signed char min_rating;     // lowest article rating listed
    char auto_open;             // group opened automatically
    char reserved2;
    int32_t last_active;        // last change of the marks; ages temporary records
    char can_post, can_add, can_mod;
    char banned;                // cancels every right the record gives
    char sendmail;              // new articles wanted by e-mail
    char added;                 // written by a manager (add, rights, ban)
    char deleted;               // membership given up; invisible to lookups
    char subscribed;
    char temp;                  // record of a reader who is not a member
    char read_older;            // articles below the read window count as read
    char moderator;
    char display[60];
    char email[100];
    char reserved3;
    int32_t read_top;
    unsigned char read_map[MEMBER_MAP_BYTES];
    int32_t rated_top;
    unsigned char rated_map[MEMBER_MAP_BYTES]; // three positions per article
    int32_t watch_top;
    unsigned char watch_map[MEMBER_MAP_BYTES]; // thread ids
    int32_t ignore_top;
    unsigned char ignore_map[MEMBER_MAP_BYTES];
};
static_assert(sizeof(member) == MEMBER_SIZE, "member is 728 bytes in members.dat");
static_assert(offsetof(member, send_im) == 20 && offsetof(member, last_active) == 24);
static_assert(offsetof(member, can_post) == 28 && offsetof(member, moderator) == 38);
static_assert(offsetof(member, display) == 39 && offsetof(member, email) == 99);
static_assert(offsetof(member, read_top) == 200 && offsetof(member, rated_top) == 332);
static_assert(offsetof(member, watch_top) == 464 && offsetof(member, ignore_top) == 596);
void member_pack(const member* m, unsigned char* out);  // the 728 bytes as stored
void member_unpack(const unsigned char* in, member* m); // display and email come back terminated

// ---- members.dat and the member cache (one group at a time) ----
// Opens members.dat positioned after the version word, creating or
// converting it; null on failure.
FILE* member_open(const char* path, const char* mode);
// Rewrites the file with records of the new size (new bytes zero); 1, or 0 with the old file kept.
int member_resize(const char* path, int new_version, int old_size, int new_size);
int member_cache_get(int gid);                    // loads the group unless loaded; 1
member* member_cache_find(int hid, int uid);      // first cached record of the pair not deleted
member* member_find(int gid, int hid, int uid);   // loads the group, then the lookup above
member* member_find_copy(int gid, int hid, int uid, member* bf); // bf filled, or null
member* member_copy(member* to, const member* from); // null when from is null
// The record with that address (case-blind, deleted ones too): the first with
// sendmail set, else the last match; null when none.
member* member_find_email(int gid, const char* address);
member* member_find_email_fix(int gid, const char* text); // address taken out of a header text
// Writes the record: in place or appended. touch 0 (rights, settings) keeps the
// stored read window; touch 1 (marks) stamps last_active and makes a new record
// temporary. 1 when written, 0 when unchanged or on failure.
int member_add(int gid, const member* m, int touch);
int member_cache_save();                          // whole cache back in place; 0 when no file
void member_cache_free();                         // drops the cache and closes its file
int member_start(int gid);                        // loads the group and starts a walk; 1
int member_next(member* bf);                      // next record of the walk (all of them); 1, 0 at the end
member* member_next_get();                        // the same as a cache pointer; null at the end
int member_end();                                 // 1

// ---- Rights (local groups; a user is hid, uid) ----
int member_can_read(int gid, int hid, int uid);
int member_can_read2(const gdat* g, int hid, int uid);
int member_can_post(int gid, int hid, int uid);
int member2_can_post(int gid, const member* m);   // from a record alone (senders found by address)
int member_email_can_post(int gid, const char* text);
int member_can_moderate(int gid, int hid, int uid);
int member2_can_moderate(int gid, const member* m);
// May delete the article; count 1 uses up one deletion of the daily allowance.
int member_can_del_item(int gid, int num, int hid, int uid, int count);
int member_can_add(int gid, int hid, int uid);
int member_can_mod(int gid, int hid, int uid);
int member_is_banned(int gid, int hid, int uid);
int member_get_min_rating(int gid, int hid, int uid);
int member_is_auto_open(int gid, int hid, int uid);
int member_issub(int gid, int hid, int uid);      // subscribed and not banned
int member_sendmail(int gid, int hid, int uid);   // sendmail and not banned
int member_send_im(int gid, int hid, int uid);    // send_im and not banned
int member_auto_open(int gid, int hid, int uid);  // auto_open and not banned
int member_set_min_rating(int gid, int hid, int uid, int rating);
void member_set_defaults(member* m);              // does nothing

// ---- Writing memberships in a local group (member_add touch 0) ----
int member_local(int gid, int hid, int uid, const char* display, const char* email, int sendmail,
                 int send_im, int auto_open, int delete_it, int can_post, int can_add, int can_mod,
                 int banned, int moderator);
int member_local_ban(int gid, int hid, int uid, const char* display);
// The default membership of a subscriber; nothing is written for a user who
// may not read the group.
void member_local_default(int gid, int hid, int uid, const char* display, const char* email,
                          int sendmail, int send_im, int auto_open, int delete_it, int force);
// Local group: member_local_default; another server's: sent there.
void member_do_default(int ghid, int gid, int hid, int uid, const char* display, const char* email,
                       int sendmail, int send_im, int auto_open, int delete_it, int force);
int member_remote_default(int ghid, int gid, int hid, int uid, const char* display,
                          const char* email, int sendmail, int send_im, int auto_open,
                          int delete_it);
void do_member_remote_default(int ghid, int gid, int uid, const char* display, const char* email,
                              int sendmail, int send_im, int auto_open, int delete_it);
// Host commands remote_member_default (direct 0), remote_member_default2
// (direct 1) and remote_member_default_ok.
void cmd_remote_member_default(int direct);
void cmd_remote_member_default_ok();

// ---- Read, rating, watch and ignore marks ----
int member_set_cur(int gid, int hid, int uid);    // 1 when the user has a record
const member* member_cur();                       // the record member_set_cur made current
int member_struct_set_read_generic(member* m, int pos, int value, int32_t* top, unsigned char* map);
int member_struct_get_generic(int pos, int32_t top, const unsigned char* map);
int member_struct_set_read(member* m, int pos, int value);
int member_struct_set_watching(member* m, int pos, int value);
int member_struct_set_ignoring(member* m, int pos, int value);
int member_struct_set_rating(member* m, int num, int rating);
int member_struct_get_ignoring(const member* m, int thread);
int member_set_read(int gid, int hid, int uid, int num, int value);
int member_set_read_all(int gid, int hid, int uid, int num, int value);
int member_set_read2(int gid, int hid, int uid, int num, int value, int all);
int member_get_read(int gid, int hid, int uid, int num);
member* member_find_or_create_temp(int gid, int hid, int uid);
int member_set_rating(int gid, int hid, int uid, int num, int rating);
int member_get_rating(int gid, int hid, int uid, int num);
int member_get_rating_bit(int gid, int hid, int uid, int pos);
int member_set_watching(int gid, int hid, int uid, int thread, int value);
int member_set_ignoring(int gid, int hid, int uid, int thread, int value);
int member_set_generic(int gid, int hid, int uid, int thread, int value, int which); // 0 watch, 1 ignore
int member_get_watching(int gid, int hid, int uid, int thread);
int member_get_ignoring(int gid, int hid, int uid, int thread);
int member_get_generic(int gid, int hid, int uid, int thread, int which);
int member_set_watch_thread(int gid, int hid, int uid, const idx* r, int value);
int member_get_watch_thread(int gid, int hid, int uid, const idx* r);

// ---- Upkeep ----
// A daily job rewrites every local group's members.dat without given-up
// memberships and stale temporary records, one group per run-loop step.
void member_remove_begin();   // arms the job (daily); a run under way goes on where it was
int member_remove_continue(); // one group id per step; 0 when idle, 1 when it made a step
int member_remove_deleted(int gid); // one group's rewrite; 1 when done (also unchanged), 0 on failure
// Rewrites one group's members.dat with users of old_hid moved to new_hid; 1 or 0.
int member_change_hid(int gid, int old_hid, int new_hid);
int member_del_all(int gid); // frees the cache and removes members.dat; 1 when removed
// Subscribes user u to the discussion groups listed ("12,x-13": after a '-'
// the number) with each group's default membership, where u may read them.
void groups_join_list(const uinfo* u, const char* text);

// ---- Telling members of new articles ----
// Tells the members of a new (awaiting: it waits for acceptance, only
// moderators are told) or newly accepted article by instant message and by
// mail. 1 when the mail part ran, 0 when it stopped early.
int member_email(int ghid, int gid, int num, int awaiting, int accepted);
// The same with the work buffers: text of 70100 bytes, mail of 71000.
int member_email_do(int ghid, int gid, int num, int awaiting, int accepted, char* text, char* mail);
int member_im(int ghid, int gid, int num, int awaiting, const gdat* g, const idx* r, const char* text,
              int accepted);
void member_email_one(const member* m, const char* mail); // queues the mail for that member
// The moderation request (short form for instant messages) appended at bf + *at, bf of size bytes.
void member_add_moderator_header(int ghid, int gid, int num, const gdat* g, const idx* r, char* bf, int* at,
                                 int size, int short_form);
void member_remove_email(char* text); // "Name <a@b>" -> "Name", in place
