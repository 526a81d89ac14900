// User accounts: the user store users.dat with its hashes, user fields,
// permission groups, logged-in users and the background jobs over all users.
// Records are held in hashes by id and by name words; every save goes to
// users.dat first.
#pragma once

#include "safe.h"
#include "user_create.h"
#include "user_ext_auth.h"
#include "user_fields.h"
#include "user_limits.h"
#include "user_login.h"
#include "user_pass.h"
#include "user_pgroups.h"
#include "user_register.h"
#include "user_remember.h"
#include "user_rights.h"

#include <cstdio>

struct chan;
struct uinfo;

// Store and look-ups.
int uinfo_hash_load(); // loads every record of users.dat into the hashes; 0 when no file could be read
void uinfo_hash_free(); // empties the hashes
uinfo* uinfo_find_name(int hid, const char* name, int deleted_too); // record of that name, or null
void uinfo_clear(); // frees the temporary record
void users_file_close(); // closes users.dat
int users_num_total(); // user accounts known
// Rewrites users.dat (and each local user's files) for a new host id; 1, or
// 0 with users.dat untouched when it cannot be read or replaced.
int user_change_hid(int old_hid, int new_hid);
int user_delete_with_hid(int hid); // marks every user of that host deleted; 0 for an id out of 0..10000

// Hashes by (host id, user id) and by name words; held records belong to the
// tables: copy (uinfo_find_dup) before changing, then uinfo_save and free.
uinfo* uinfo_find(int hid, int uid, int include_deleted);
uinfo* uinfo_find_dup(int hid, int uid, int include_deleted);
uinfo* uinfo_find_name_dup(int hid, const char* name, int include_deleted);
int user_hash_num();
void user_hash_init();
int user_hash(int hid, int uid);
int user_hash_name(const char* text);
uinfo* uinfo_hash_bucket(int bucket); // head of an id bucket (chained through next); null out of range
// Calls fn(record, arg) for each record in a name bucket until fn gives non-zero; that value, or 0.
int uinfo_hash_name_bucket_each(int bucket, int (*fn)(uinfo* u, void* arg), void* arg);
void uinfo_hash_add(uinfo* u);  // the record itself, without looking for an earlier one
int uinfo_hash_set(uinfo* u, int copy); // 1 when added, 0 when replaced or removed
void uinfo_hash_del(int hid, int uid);
void uinfo_hash_name_add(uinfo* u);
void uinfo_hash_name_add_entry(uinfo* u, int bucket);
void uinfo_hash_name_split_add(const char* text, int* buckets, int* n); // at most 20 buckets
void uinfo_hash_name_del(const uinfo* u);
void uinfo_hash_name_del_entry(const uinfo* u, int bucket);
int uinfo_hash_names_dif(const uinfo* a, const uinfo* b);
void uinfo_hash_free_one(uinfo* u);
int uinfo_create_users_if_not_there(const char* path);
void user_make_first_admin(const uinfo* u);
void user_refind_first_user();
int users_total();
int user_first_local_uid(); // -1 when none
int get_max_host_uid(int hid);
void show_hash_tables_size(printf_fn pr);

// The store users.dat: a save appends the user's new line and, once it is
// synced, voids the old one with '#' (a line is never overwritten, which a
// power cut could leave half old, half new); the compaction file users.tmp
// is overwritten in place where the new line fits. A last line cut short
// by a power cut is skipped and cut off at load.
FILE* users_file_read_write(int tmp);
FILE* users_file_append(int tmp);
void users_clean_file_close();
int uinfo_write_to_disk2(uinfo* u, int tmp, int append_only);
int uinfo_write_to_disk(uinfo* u);
int uinfo_save2(uinfo* u);          // next version of a held record, written as it stands
// The same for a change no answer reports (a count of posts): synced with the
// loop's next batch, but no answer waits for that sync.
int uinfo_save2_behind(uinfo* u);
int uinfo_save(uinfo* c, int full); // a changed copy: written, then put into the hashes
// The same with hash, when not null, made beforehand of the typed password c holds
// (user_new_hash_later), stored in place of hashing it here.
int uinfo_save_hashed(uinfo* c, int full, const char* hash);
int uinfo_del(int hid, int uid);    // marks the user deleted; 0 when unknown
int user_del(int hid, int uid);     // a local user with everything of his; 0 for another host
int user_set_done_setup(int hid, int uid, int on); // 0 for another host or an unknown user
// Counters: the first two change the record only; the others save the held record.
void uinfo_inc_int_by(uinfo* u, int n, int amount);
void uinfo_inc_int(uinfo* u, int n);
int uinfo_inc_int_and_save(int uid, int n); // 0 when unknown or deleted
int uinfo_ad_clicked(int uid);              // 0 when unknown
int uinfo_ad_clicked_recently(const uinfo* u); // within ad_click_recent_interval
int user_ad_clicked_recently(int uid);
// Calls fn for each local record from first_uid up to the highest id issued
// (deleted ones only when asked). With max_calls >= 0 it stops once that many
// calls returned non-zero and gives the id to go on from (0 at the end);
// with max_calls < 0 it gives the number of such calls.
int user_for_each_local(int (*fn)(uinfo* u), int include_deleted, int first_uid, int max_calls);
// Every local user gets a new version, marked for the master, and is written;
// then, when asked, the registration of all users with the master begins. 1.
int users_register(int then_register);

// Fields, options, permission groups and authentication translations.
void user_add_to_all_friends_init(); // reads friends_of_all_users
void uinfo_ext_auth_fields_init(); // reads authent_translate_values and authent_translate_fields
void uinfo_ext_auth_fields_free(); // frees them
void user_auth_translate_init(); // reads auth_groups.txt
void user_auth_translate_free(); // frees it

// Logged-in users, presence state and login failures.
void user_ini_loaded(); // rebuilds the phone gateways and default preferences
void user_free_all(); // frees them
void user_exit(); // logs every logged-in user out and frees the list
void loggedin_tell_ini_reloaded(); // after a settings reload
void loggedin_expire(); // logs out users not heard from for too long (every 10 s)
void user_clear_chan(chan* c); // unbinds the channel's user, rooms and talks
void user_status_log(printf_fn pr); // users online and user records

// Counts and who may reach or see whom. The audience options of
// messages_from and details_visible: 0 everyone, 1 local users and friends,
// 2 friends (also any unknown value), 3 local users, 4 nobody; the user and
// this host's administrators always pass.
int users_num_online();
int user_num_local();
int uinfo_is_global(const uinfo* u); // may be seen from other hosts
int user_match(int option, int target_uid, int viewer_hid, int viewer_uid, const char* viewer_name, int viewer_local);
int user_is_not_accepting(int target_uid, int hid, int uid, const char* name, int local);
int uinfo_can_view_details(const uinfo* target, int viewer_hid, int viewer_uid);

// Background jobs: begin arms a job; continue does one step, 1 when it did one.
// Compaction of users.dat: stage 1 forgets every line position, stage 2
// writes every held record into a fresh users.tmp, which then replaces
// users.dat. Saves meanwhile keep users.dat complete (appended, old lines
// left) and also reach users.tmp once the pass has written their bucket.
void users_clean_begin(); // does nothing while one runs
int users_clean_continue();
int users_clean_stage(); // 0 when none runs, else 1 or 2
int users_clean_pos();   // the next bucket the running stage handles
void users_delete_aged_begin(); // deletion of accounts unused for too long
int users_delete_aged_continue();

// Record fields; an absent record reads empty (0 for numbers).
const char* uinfo_gets(const uinfo* u, int n); // text field n
int uinfo_geti(const uinfo* u, int n);      // integer field n
int uinfo_hid(const uinfo* u);              // host id
int uinfo_uid(const uinfo* u);              // user id

// What pages read of users.
int users_num_logged_in();   // users logged in now
int users_num_total_local(); // accounts of this server
// A frame override of the request's logged-in user ("override_dot_top", ...); "" when none.
const char* loggedin_override(const char* field);
