// Instant message store: per-user bucket files of 500 fixed status slots
// followed by appended record lines, the one-line record encoding, and the
// summary file msg.sum with the store's counters and first ids.
//
// Ids: 1 upwards per user; the folder of user -2 holds the broadcast store.
// Folder ids: 0 received, 1 sent, 3 draft, 4 reminder.
#pragma once

#include <string>

#include <cstdint>
#include <cstdio>

#include "safe.h"

struct MFILE;

constexpr int UMSG_VERSION = 23;
constexpr int UMSG_MAX_ATT = 10;
constexpr int UMSG_PER_BUCKET = 500;
constexpr int UMSG_SLOT_SIZE = 34;
constexpr int UMSG_HEAD_SIZE = 9;
constexpr int UMSG_RECORDS_AT = UMSG_HEAD_SIZE + UMSG_SLOT_SIZE * UMSG_PER_BUCKET; // 17009
constexpr int UMSG_BROADCAST_UID = -2;
constexpr int UMSG_SHARED_BUCKETS = 20000;
constexpr int UMSG_MAX_MID = 2147483643;
constexpr int UMSG_MOST_FOLDER_NUM = 99; // user folders 0..99, two digits in a slot

struct umsg {
    int version;
    int send_time;
    int reminder_time;
    int to_uid;
    int msg_size; // memory only
    int from_hid, from_uid;
    int mid;
    int is_read; // broadcast store: the broadcast type
    int is_replied;
    int is_marked;
    int is_trash;
    int status_time;
    int folder_id;
    int folder_num;
    int bid;
    char* line; // decoded records: the texts point into it
    char* from_display;
    char* from_username;
    char* message;
    int num_attachments;
    char* att_name[UMSG_MAX_ATT];
    char* att_type[UMSG_MAX_ATT];
    int att_size[UMSG_MAX_ATT];
    char* to_display;
    char* real_to_uid;
    char* real_to_hid;
    char* real_to_group;
    int priority;
    int flags; // bit 0: asks for moderation
    int repeat_in;
    signed char reminder_flag;
    signed char is_sent_reminder;
    signed char is_reminder_created;
    int option_value;
    signed char is_encrypted;
    char* signature;
    int to_filter;
    char* subject;
    signed char msg_mode;
    signed char sender_not_in_recipients;
    int slot_time; // memory only: the time kept in the slot
    int in_pool;   // memory only: 1 decoded into a pool, 2 the static record
};

// ---- Records ----

// The version-23 line of the record, valid until the next call; its length in *len when given.
const char* umsg_encode(const umsg* m, int* len = nullptr);
// Decodes one line; null when it does not decode or fails the filter (wanted
// id, or at least it with greater; or an id of the list). is_static: into the
// one static record; pool: into that request pool (released with it).
struct qmalloc_pool;
umsg* umsg_decode_general(const char* line, int want, int greater, const int* list, int list_len, int is_static,
                          qmalloc_pool* pool);
umsg* umsg_decode(const char* line);
umsg* umsg_decode_want(const char* line, int want);
umsg* umsg_decode_want_greater(const char* line, int want);
umsg* umsg_decode_want_list(const char* line, const int* list, int list_len);
umsg* umsg_decode_static(const char* line);
umsg* umsg_decode_q(const char* line, qmalloc_pool* pool);
void umsg_free(umsg* m);     // a decoded record
void umsg_free_old(umsg* m); // an assembled record owning each text

int umsg_get_flag(const umsg* m, int bit);
void umsg_set_flag(umsg* m, int bit, int value);
int umsg_get_request_moderate(const umsg* m);
void umsg_set_request_moderate(umsg* m, int value);
int umsg_flag_get_marked(const umsg* m);
void umsg_flag_set_marked(umsg* m, int value);
bool is_other_folder_id(int folder_id);
int umsg_get_att(const umsg* m, int i, char* name, char* type); // buffers of 5000 bytes
int umsg_att_size(const umsg* m, int i);

// ---- Paths (buffers of 5000 bytes; the static forms are valid until the next call) ----

char* umsg_dir(int uid, int mid, char* bf);
char* file_msg_dat(int uid, int mid, char* bf);
char* file_msg_dat_tmp(int uid, int mid, char* bf);
const char* file_user_attachment_name(int uid, int mid, int i);
char* file_user_attachment_name_with_bf(int uid, int mid, int i, char* bf);
const char* file_user_attachment_name_old(int uid, int mid);

// ---- Buckets ----

struct umsg_summary;
int umsg_nextid(int uid);
// Appends m (its mid from umsg_nextid) and updates the summary; 1 or 0.
// close 0 keeps the bucket file open for the next append.
int umsg_write_to_file(umsg* m, int uid, umsg_summary* s, int close);
int umsg_write_fclose();
// A bucket file opened in mode ("rb" or "r+b"); one the store holds open (an
// append waiting for its sync, or kept for the next) is shared, not opened
// again. Null when it cannot be opened.
FILE* umsg_open_bucket(const char* path, const char* mode);
// Closes the store's kept handle of a bucket about to be removed.
void umsg_release_bucket(const char* path);
// Takes back the last append when it was mid of uid: the bucket as it was
// and, when s is given, the summary's counters too; 1 when done.
int umsg_undo_append(int uid, int mid, umsg_summary* s);
// Group commit. Appends made while the wait loop runs are synced once per
// file at the end of the loop's turn, and every answer queued after them
// waits for that sync. A send parked on its appends (mark taken before them)
// is told the outcome through done once they are synced, or taken back
// because the sync failed (ok 0). Park: 1 parked, 0 nothing to wait for.
using umsg_sync_done_fn = void (*)(int chan_id, int ctx, int ok, int code, const char* status);
long umsg_append_mark();
// Message mid of uid was pushed on a channel while its append waits for the
// sync: should the sync fail, that channel ends without sending its queue.
void umsg_pushed_to(int uid, int mid, int chan_id);
int umsg_park_for_sync(int chan_id, int ctx, long mark, int code, const char* status, umsg_sync_done_fn done);
// Writes to f (at path) that have nothing to take back, such as an account
// line, joined to the group commit: in the loop, f is synced with the turn's
// other files and what the request making the write queues on its
// connection waits for it (a request parked on its appends is told), while
// other connections go on; a failed sync ends that connection unanswered.
// Made outside a web request, every answer queued after it waits. Outside the
// loop it is synced now. 0 when the flush or that sync failed (logged); with
// hooks (below), 2 when joined (told will run) and 1 when synced now.
struct umsg_write_hooks;
int umsg_sync_file_in_batch(FILE* f, const char* path, const umsg_write_hooks* hooks = nullptr);
// The same for a write that no answer reports (a poster's count of posts):
// synced with a turn's batch like the others, but no answer waits for it.
int umsg_sync_file_behind(FILE* f, const char* path, const umsg_write_hooks* hooks = nullptr);
// The same for a write its owner cuts back itself when the sync fails: cut
// runs at once (before anything more is appended to the file), told(ctx, ok)
// once the outcome is known, from the loop outside the sync's bookkeeping.
// 2 joined (the hooks will run), 1 synced now, 0 failed now (hooks not run).
// A new version of a file written beside it (to take its place once
// synced) names that file in new_version_of: the failure hook knows it by
// that name, and its handle is not kept after the sync. parked_only: only
// the answer parked on the write reports it, so other answers do not wait.
// fresh: the write made the file, whose name is found after a crash only
// once its folder is synced too (with the file, before the answer);
// dir_made: the folder is new as well, and its own folder is synced beside it.
struct umsg_write_hooks {
    void (*cut)(long ctx) = nullptr;
    void (*told)(long ctx, int ok) = nullptr;
    long ctx = 0;
    const char* new_version_of = nullptr;
    bool parked_only = false;
    bool fresh = false;
    bool dir_made = false;
};
int umsg_sync_file_hooked(FILE* f, const char* path, const umsg_write_hooks* hooks);
void umsg_sync_turn_end(); // the loop's turn end: syncs, tells, writes summaries due
// 1 while appends wait for a sync, in the open batch or on the sync threads.
int umsg_sync_waiting();
// How many files the store may keep open for the next write, bucket files
// and summaries each: a quarter of the descriptors the connections leave free.
size_t umsg_most_kept();
void umsg_sync_shutdown(); // syncs and writes every summary
// Appends made between the loop's turns (a login's hash answered after the
// wait): the next turn comes at once to sync them, not after the wait's time-out.
void umsg_sync_soon();
// Makes the folders of path once: 1 when this call made its folder.
int umsg_make_folder(const char* path);
// A new account's first bucket, made before its first message so that the
// message only opens, sets the header lines and appends, as a later one
// does: the folders and a whole bucket header of 500 free slots with version
// line "00" and count "000" (a bucket below version 1 is not read: it holds
// no message and is charged nothing), all synced before the call returns, and
// the empty store's summary (derived, not synced). 1 when made (or there), 0
// on failure (logged; the first message then makes them as for older
// accounts, as it does for a bucket holding only the version line "00",
// which earlier versions made ahead).
int umsg_make_first_bucket(int uid);
// A bucket file too short to hold a record (at most its header): it holds no
// message (made ahead, or left by a stop before its header was whole) and is
// no damage.
bool umsg_bucket_unwritten(const char* path);
// A user's appends were taken back: the summary's counters (num_tot ..
// last_login_id) become those from before them.
void umsg_summary_taken_back(int uid, const int* counters);
int umsg_in_loop(); // appends wait for the loop's turn end
// Writes the summaries changed in memory: all, or those not written for a second.
void umsg_summary_write_behind(int all);
void umsg_summary_write_user(int uid); // its summary now when changed in memory (a logout)
// A whole record line of any length, CR LF included; false at the end of the
// file and for a last line without its line end (a record cut short).
bool umsg_read_line(FILE* f, std::string& line);
umsg* umsg_read(int uid, int mid); // with the status from the slot; null when none
umsg* umsg_read_from(FILE* f, long offset, int mid);
int umsg_fix_head(umsg* m, const char* slot);
int umsg_convert_format(int uid);
int umsg_create_file_if_not_there(int uid);
int my_feof(MFILE* h);
char* my_fgets(char* bf, int size, MFILE* h);
int umsg_version_fix(FILE* f);

// ---- Summary ----

struct umsg_summary {
    int num_tot;
    int num_unread;
    int first_sent_id;
    int first_read_id;
    int first_unread_id;
    int last_mid;
    int quota_used;
    int first_read_time;
    int first_sent_time;
    int num_unread_online;
    int num_unread_online_from;
    int num_unread_seen_yet;
    int last_bid;
    int first_trash_id;
    int first_other_id;
    int first_trash_time;
    int num_trash;
    int num_marked;
    int num_reminders;
    int num_drafts;
    int last_login_id;
    int changed;          // memory only
    int* mod_times;       // memory only: bucket times, index mid / 500
    int num_buckets;      // memory only
    int last_modified;    // memory only
    int account_creation_time;
    int copy[26];         // the fields as last read or saved
    int mod_times_cap;    // entries allocated in mod_times
    int shared;           // mod_times is the shared table of 20,000
};

umsg_summary* umsg_get_summary(int uid);
umsg_summary* umsg_read_summary(int uid, umsg_summary* dst);
umsg_summary* umsg_read_summary_dup(int uid);
void umsg_summary_free(umsg_summary* s);
int umsg_save_summary(int uid, umsg_summary* s);
void umsg_broadcast_init(); // loads the broadcast summary
void umsg_broadcast_free(); // frees it
int umsg_broadcast_last_mid(); // the newest broadcast's id; 0 while the summary is not loaded
// Five start ids (0: not wanted): unread, read, sent, trash, other.
int umsg_rescan(int uid, umsg_summary* s, int unread, int read, int sent, int trash, int other, int full);
int umsg_summary_first_mid(const umsg_summary* s);
int umsg_last_valid_at_time(int uid);
void umsg_show_summary(const umsg_summary* s, printf_fn pr);
int umsg_repair(int uid);

// ---- Automatic removal of old messages and bucket rewriting ----

struct loggedin;
// Applies the user's auto_del_* preferences now; with tell set and something
// taken, "del_read", "del_sent", "del_trash" (with the limit) go to his clients.
void umsg_del_old_now(loggedin* r, int uid, int tell);
// Read and sent messages older than their limits to the trash, trashed ones
// older than theirs removed (0: that category not run); the number taken.
int umsg_del_old(loggedin* r, int uid, int sent_before, int read_before, int trash_before);
// One category from first_id on: the one non-zero limit, removing (remove) or
// trashing (to_trash); raises *counter for each message taken; rescans s.
int umsg_del_one_type(loggedin* r, int uid, int first_id, umsg_summary* s, int* counter, int sent_before,
                      int read_before, int trash_before, int remove, int to_trash, const char* category);
// Removes the trashed messages whose trash time is before t; saves; the number removed.
int umsg_empty_trash(loggedin* r, int uid, int t);
void user_loggedin_del_old_messages_begin();   // starts an hourly run over the logged-in users
int user_loggedin_del_old_messages_continue(); // one user per step; 1 when it did one, 0 when none is under way
int user_auto_del_units();   // seconds in a day of the auto_del_*_time preferences
int user_auto_del_testing(); // development switches, off in a delivered build
int umsg_testing();
// Rewrites every bucket of the user (-2: the broadcast store) with old_hid
// senders made new_hid and only the lines of messages still there; 1.
int umsg_change_hid(int uid, int old_hid, int new_hid);
int umsg_clear_deleted(int uid); // the rewrite alone, dropping removed messages' lines; 1
// Test hook: called at each step of a bucket rewrite (1 new file written, 2
// old one linked to m<b>.tmp, 3 new one renamed in place); null clears it.
void umsg_rewrite_set_hook(void (*fn)(int step));

// ---- Elsewhere in messages ----

int64_t user_get_quota_used(int uid); // bytes charged to the user's store (msg.sum)
// The messages' own bytes: the charge less the slot header of each bucket
// file, which a bucket carries whole from its first message on.
int64_t user_get_messages_bytes(int uid);
// ---- Delivery into a local store ----
// One message for one recipient, filled by the caller; texts stay the caller's.
struct umessage_parameters {
    int fromhid, fromuid;
    const char* from_display;
    const char* from_username;
    int tohid, touid;
    const char* to_display;
    const char* message;
    int num_attachments;
    const char* attach_names[10];
    const char* attach_types[10];
    const char* attach_data[10];
    int attach_sizes[10];
    const char* real_to_hid;
    const char* real_to_uid;
    const char* real_to_group;
    int from_remote, priority, send_time, email_count, is_read;
    const char* to_address;
    int broadcast_type, folder_id, folder_num;
    int* out_mid;
    const char* signature;
    int is_ugroup, to_filter, set_request_moderate, is_marked, is_replied;
    int remind_at, reminder_time, repeat_in, transcript_type;
    char reminder_flag, is_sent_reminder, record_sent, attach_data_is_text, is_reminder_created;
    int option_value;
    char is_encrypted;
    const char* subject;
    char msg_mode, sender_not_in_recipients;
};
// Every field zero, the three recipient lists "0".
void umessage_parameters_clear(umessage_parameters* p);

// Delivery results.
constexpr int UMSG_FAILED = 0;
constexpr int UMSG_TO_ONLINE = 1;
constexpr int UMSG_TO_OFFLINE = 3;
constexpr int UMSG_TO_BROADCAST = 4;
constexpr int UMSG_TO_EMAIL = 6;
constexpr int UMSG_TO_PHONE = 7;

// Delivers one message; the delivery result (0 failed with the reason in err, 5000 bytes).
int umessage_addf5(const umessage_parameters* p, char* err);
// A server text (welcome, notices) from the sender to local user to_uid; the delivery result.
int umessage_add(int from_hid, int from_uid, const char* from_display, int to_uid, const char* text,
                 char* err = nullptr);
// Local recipient: delivered (reason dropped); else handed to the remote sending. Always 1.
int umessage_add_local_or_remote(const umessage_parameters* p);
// Stores a finished record for local user uid and saves the summary: 1 online, 3 offline, 0 failed.
int umsg_add(umsg* m, int uid, char* err);
// The same; last_bid above 0 is set in the summary saved with the record.
int umsg_add2(umsg* m, int uid, char* err, int last_bid);

// Recipients of a stored message (at most 100); kind 0 is a user, above 0 a user
// group, below 0 a discussion group. The count.
using umsg_recipient_fn = void (*)(int kind, int hid, int id, const char* display, void* arg);
int umsg_for_each_recipient(const umsg* m, umsg_recipient_fn fn, void* arg);
// Notes in the friend list of the user in the contacted value that this one contacted him now.
void user_friend_contacted_one(int kind, int hid, int uid, const char* display, void* arg);
int user_file_quota_add(int uid, int64_t bytes); // adds (or takes off) and saves; 1 saved
int user_msg_size(int uid, int mid);
const char* umsg_get_from_email(int hid, int uid); // static, "" when none

// Delivery log switch: while set only the first delivery logs text and attachment names.
void umsg_deliver_log_only1(int on);
int umsg_deliver_log_contents();
char* umsg_log_user(char* bf, int hid, int uid, const char* display); // bf of 5000 bytes
char* umsg_log_user_short(char* bf, int uid);
char* umsg_log_group(char* bf, int hid, int gid, const char* name);

// Every message of every folder (at most 100,000), oldest first; the count.
using umsg_each_fn = void (*)(umsg* m, void* arg);
int umsg_for_each(int uid, umsg_each_fn fn, void* arg);
int64_t umsg_del_all_attachments(int uid); // bytes removed (broadcast copies kept)
// Counters of the old single-file store msg.dat.
int umsg_check(int uid);
int umsg_check_unread(int uid);
int umsg_check_both(int uid, int* tot, int* unread);

// ---- Broadcasts ----
// A stored broadcast's type is kept in its is_read: 1 the users logged in
// when it is sent, 2 those and every other existing user at his next login,
// 3 as 2 and every account made later, 4 only accounts made later. Each
// receiver gets a copy referring to it by bid; last_bid of his summary is
// the newest broadcast he was considered for.

// One copy of broadcast b for local user uid: the store result (1 or 3), 0 when he refuses it.
int umsg_give_broadcast(const umsg* b, int uid);
// A copy for every logged-in user, each marked as having had it; the users visited.
int umsg_give_broadcast_to_loggedin_users(const umsg* b);
int user_loggedin_now_give_broadcasts(int uid); // types 2 and 3 he has not had; 1
int user_created_now_give_broadcasts(int uid);  // types 3 and 4 for a new account; 1

// Sends p to its tohid without waiting for an answer (delivery between
// servers): 1, or 0 when its command could not be queued.
int remote_send_messagef_background(const umessage_parameters* p);

// Registers the message half of the administrator notices.
void umsg_deliver_init();

// ---- Status changes ----

struct loggedin;
// One change request: each change has its switch; limits (0: not used) drive automatic removal.
struct umsg_change {
    int remove;
    int set_trash, trash;
    int set_read, read;
    int set_marked, marked;
    int set_replied, replied;
    int set_folder, folder;
    int time; // above 0: written into the slot
    int del_sent_before, del_read_before, del_trash_before;
    int* taken; // raised for each message the limits take; may be null
};
enum { UMSG_START_UNREAD, UMSG_START_READ, UMSG_START_SENT, UMSG_START_TRASH, UMSG_START_OTHER, UMSG_STARTS };

// Applies c to the ids (all in one bucket) with summary s; starts[UMSG_STARTS] get the rescan
// starts (0: none). With limits 1 when a kept message ended the scan, else 0; without, the
// time of the last message handled when c->read is 1, else 1; 0 when the bucket cannot be read.
int umsg_modify_list(loggedin* r, umsg_summary* s, int uid, const int* ids, int n, const umsg_change* c, int* starts);
// Any ids, run per bucket; rescans and saves the summary; 1.
int umsg_modify_list2(loggedin* r, int uid, const int* ids, int n, const umsg_change* c);
int umsg_modify_one(int uid, int mid, const umsg_change* c); // rescans, saves; the result of umsg_modify_list
int umsg_delete_list(loggedin* r, int uid, const int* ids, int n);
int umsg_trash_list(loggedin* r, int uid, const int* ids, int n);
int umsg_set_read(int uid, int mid, int value);
int umsg_restore(int uid, int mid);
int umsg_update_marked(int uid, int mid, int value);
int umsg_set_marked(int uid, int mid);
int umsg_set_not_marked(int uid, int mid);
int umsg_update_replied(int uid, int mid, int value);
int umsg_set_replied(int uid, int mid);
int umsg_set_not_replied(int uid, int mid);
int umsg_set_read_time(int uid, int mid, int t);
int umsg_delete2(int uid, int mid, int tell); // tell: "del_msg" to the user's clients
int umsg_trash2(int uid, int mid, int tell);  // tell: "trash_msg"
int umsg_delete(int uid, int mid);
int umsg_trash(int uid, int mid);
