// Subscriptions: each user's list of the groups and chat rooms he follows,
// kept in sub.dat in his folder on his home server, also for groups of other
// servers. sub.dat is the version word 100 and then 36-byte records, native
// order; a user with no records has no file. While a user is logged in his
// list is held with his login (the authority then) and every change is also
// written through to the file. A group's host changes the subscription of a
// user of another server with the host command remote_subscribe2.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int SUB_VERSION = 100;
constexpr int SUB_RECORD_SIZE = 36;

// One subscription as stored.
struct sub {
    int32_t reserved0;    // 0
    int32_t hid;          // host id of the group
    int32_t gid;          // group id on that host
    int32_t last_item;    // last article seen or told of; -1 given to sub_add keeps the stored one
    char reserved1[12];   // 0
    char sendmail;        // e-mail copies wanted
    char valid;           // 1
    char delete_it;       // the subscription was ended
    char send_im;         // instant-message notices wanted
    char auto_open;       // open the group automatically
    char reserved2[3];    // 0
};
static_assert(sizeof(sub) == SUB_RECORD_SIZE, "sub is 36 bytes in sub.dat");
static_assert(offsetof(sub, sendmail) == 28 && offsetof(sub, auto_open) == 32);
void sub_pack(const sub* s, unsigned char* out);  // the 36 bytes as stored
void sub_unpack(const unsigned char* in, sub* s);

// A list node: one record and the next in file order.
struct sub_node {
    sub rec;
    sub_node* next;
};

// Lists. Every list taken with sub_get or sub_get2 goes back through
// sub_free_maybe. Readers treat records with delete_it as not subscribed.
sub_node* sub_get(int uid);                        // the login's list, else read from sub.dat
sub_node* sub_get2(int uid, int hid, int gid);     // the same; read from the file without that group
sub_node* sub_read(int uid);                       // from sub.dat without ended subscriptions
sub_node* sub_read2(int uid, int hid, int gid);    // the same, also without that group
sub_node* sub_find(sub_node* list, int hid, int gid); // first node of the group, or null
void sub_free_maybe(int uid, sub_node* list);     // kept with the login when logged in, else freed
void sub_free(sub_node* list);
int sub_write(int uid, const sub_node* list);      // rewrites sub.dat (an empty list removes it); 1 or 0
int sub_append(sub_node** head, const sub* s);     // appends a copy; 1, 0 without memory

// Changes. sub_add stores the record of its group; 1 when something changed.
int sub_add(int uid, const sub* s);
int sub_local(int uid, int hid, int gid, int sendmail, int send_im, int auto_open, int delete_it, int last_item);
// A local user: sub_local; a user of another host: sub_remote.
int sub_do(int user_hid, int uid, int hid, int gid, int sendmail, int send_im, int auto_open, int delete_it,
           int last_item);
// Tells the user's host of a local group's subscription; 0 for any other group.
int sub_remote(int user_hid, int uid, int hid, int gid, int sendmail, int send_im, int auto_open, int delete_it,
               int last_item);
void do_remote_subscribe(int user_hid, int uid, int gid, int sendmail, int send_im, int auto_open, int delete_it,
                         int last_item);
// Host commands remote_subscribe (direct 0) and remote_subscribe2 (direct 1)
// from from_hid, the host the link check verified as the caller.
void cmd_remote_subscribe(int direct, int from_hid);
void cmd_remote_subscribe_ok(int from_hid); // logs only

// Queries; ended subscriptions are not looked at.
int sub_last_seen(int uid, int hid, int gid);      // last_item, 0 when not subscribed
int sub_get_auto_open(int uid, int hid, int gid);  // auto_open, 0 when not subscribed
int sub_set_email(int uid, int hid, int gid, int on); // sets sendmail and rewrites; 1 when subscribed

// Account deletion and host-id change.
int sub_del_all(int uid);                          // ends every membership and removes sub.dat; 1
int sub_change_hid(int uid, int old_hid, int new_hid); // 1 or 0

// Background steps; nothing to do.
void sub_check_begin();
int sub_check_continue();
void sub_remove_begin();
int sub_remove_continue();
