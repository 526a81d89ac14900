// Daily posting limits, article deletion counts and account repairs. The
// counts live in memory only: the daily run and shutdown drop them, so "per
// day" means between two daily runs.
#pragma once

struct uinfo;

constexpr int USER_POST_BUCKETS = 1000;

// Posts counted today for one poster: a login name on a host, or the
// address text of an unauthenticated sender (host id 0).
struct user_post_count {
    char* name; // owned
    int kind;   // 2 when the caller's flag was set, else 0; plus 1 without a user record
    int hid;
    int count;  // refused posts included
    user_post_count* next;
};

// Articles one local user deleted today.
struct user_del_count {
    int uid;
    int count;
    user_del_count* next;
};

// Whether one more post is allowed, and counts it. u is the poster's record,
// or null for an unauthenticated sender known by ip; flag marks an
// authenticated news or mail post, or an anonymous news post without u. msg
// (5000 bytes, may be null) gets the refusal text in every case.
int user_can_post_article(const uinfo* u, const char* ip, int flag, char* msg);
// Deletions still allowed today before this call (0 when none); n deletions
// about to happen are counted, n of 0 only asks.
int user_can_del_articles(int hid, int uid, int n);
user_post_count* user_post_list_find_add(const char* name, int hid, int kind); // created with count 0
int user_post_hash(const char* name); // bucket 0..USER_POST_BUCKETS-1
user_del_count* user_del_list_find_add(int uid); // created with count 0
void user_del_list_free(); // the day's counts of deleted articles start again
void user_post_list_free(); // the day's post counts start again

// Makes the local account an administrator of its own (no permission group,
// not banned); 1 when it exists and was saved.
int user_make_admin(const char* name);
// Open connections that refer to u forget it, before u is freed or replaced.
void user_clear_chan_inf(const uinfo* u);
