// Articles of discussion groups and chat rooms: their texts in the item
// files, their 448-byte records in the index files, and the index cache.
//
// Article n of a group lies in bucket n / 100 + 100 at slot n % 100. The
// bucket's texts are in i_{b}.itm of the group folder, one entry each:
// "#item %8d len %8d\n", len bytes of text (its NUL counted), "#end\n".
// The bucket's records are in i_{b}.idx: int32 version 103, the 32-byte
// bucket header {448, items_in_bucket, bucket_date, 0...}, then the record
// of slot s at 36 + s * 448. Integers are native order. Files of version 102
// and files with smaller records are converted when opened; a file with
// larger records is set aside as "_old".
//
// Records handed out from a ring or from the cache stay valid only until the
// same function (or anything that loads the cache) runs again; copy them.
#pragma once

#include "safe.h"

#include <cstdint>
#include <cstdio>

struct uinfo;

constexpr int IDX_VERSION = 103;
constexpr int IDX_OLD_VERSION = 102;
constexpr int IDX_RECORD_SIZE = 448;
constexpr int IDX_HEADER_BYTES = 36; // version word and bucket header
constexpr int IDX_REC_VERSION = 'e';
constexpr int ITEM_BUCKET = 100;     // articles of one bucket
constexpr int ITEM_MAX_FIDS = 10;
constexpr int ITEM_FROMSUBJ = 220;
constexpr int ITEM_FULL_NAME = 80;
constexpr int ITEM_ENTRY_EXTRA = 33; // head and tail of an item entry

// One article's record. The fields lie as in the file; idx_pack and
// idx_unpack move it field by field.
struct idx {
    char version;             // 'e' in every record written
    uint8_t flags;            // bit 0: awaits moderation
    char reserved1[2];
    int32_t item;             // article number
    int32_t reserved2;
    int32_t date;             // posting date
    int32_t reply;            // article this one answers, 0 or less for none
    int32_t orig;             // first article of the thread, 0 or less for a first article
    int32_t size;             // bytes of the item entry; 0 = deleted
    int32_t offset;           // entry position in the item file; -1 without text
    int32_t fid;              // legacy single attached file
    int32_t from_hid, from_uid;
    int32_t to_hid, to_uid;   // addressee of a private chat line, 0 for everybody
    int32_t inline_;          // attachments are inside the text
    char fromsubj[ITEM_FROMSUBJ]; // sender \t subject \t Message-ID
    int32_t thread_id;
    int32_t next_in_thread, prev_in_thread;
    int32_t lines;            // body lines
    int32_t attach_bytes;
    int32_t ratings[5];
    int32_t num_fids;
    int32_t fids[ITEM_MAX_FIDS];
    char full_name[ITEM_FULL_NAME];
    int32_t is_encrypted, is_signed;
};
static_assert(sizeof(idx) == IDX_RECORD_SIZE, "index record layout");

// The 32 bytes after the version word of an index file.
struct idx_header {
    int32_t record_size;
    int32_t items_in_bucket;
    int32_t bucket_date;
    int32_t reserved[5];
};
static_assert(sizeof(idx_header) == 32, "bucket header layout");

void idx_pack(const idx* r, char* out);  // 448 bytes as stored
void idx_unpack(const char* in, idx* r);

void item_ini_loaded(); // reads discussion_reject_words and the other article settings

// ---- Item files ----
FILE* item_open(int gid, int bucket, int create); // the bucket's item file, null with ierr set
void item_close();                                 // closes the open item file
// Writes one entry: appended (offset set to its start) or at *offset; 1 when whole.
int item_write_data(int gid, int num, int bucket, const char* text, int len, int append, int* offset);
int item_get_item(int gid, const idx* r, char* bf, int size); // len (NUL counted) or -1
int item_get(int gid, int num, char* bf, int size);           // the same by number
const char* item_err();                                        // last failure text
void item_set_err(const char* fmt, ...) KESTRUM_PRINTF(1, 2);  // fills that text
void item_set_sync_failed(int gid, int num);                     // the text of an article whose sync failed
// Drops CRs, ends the text with LF and a NUL; *len becomes length + 1. bf needs *len + 2 bytes.
void item_to_lf(char* bf, int* len);
int item_num_lines(const char* text);                          // body lines
// Fills r's date, reply and fromsubj from the headers; sender and subject out (5000 bytes each).
void item_readhead(const char* text, idx* r, char* from, char* subject);
int item_get_header(int gid, int num, const char* name, char* value, int size);
int item_get_headers_and_replace(int gid, int num, char* out, int size, const char* const* names,
                                 const char* const* values, int count);
const char* item_make_mid(int hid, int gid, int num);
int item_parse_mid(const char* mid, int* gid, int* num);
const char* item_get_mid2(const idx* r, int gid, int num);
const char* item_get_mid(int gid, int num);
int item_find_mid(int gid, const char* mid);           // article number or -1
int item_find_subject(int gid, const char* subject);   // newest article or -1
int item_find_mid2(int gid, const char* text, int by_subject);
// The group's Message-ID and subject index (mids.idx of the group folder,
// built from the records when missing): the newest live article whose
// stored Message-ID equals mid without regard to case, or whose subject
// without a leading "Re:" equals subject; -1 for none.
int item_mid_find(int gid, const char* mid);
int item_subject_find(int gid, const char* subject);
// A record was written (was: the live one it replaced, or null).
void item_mid_note(int gid, const idx* was, const idx* r);
const char* item_skip_re(const char* s); // past a leading translated "Re:" and one blank
void item_mid_forget(int gid); // the group's files are deleted: its index goes too
void item_mid_free_all(); // forgets the indexes held in memory (with the index cache)
const char* showhex(const char* text);

// ---- Index files ----
FILE* idx_open(int gid, int bucket, int create); // ready for 448-byte records; null with ierr set
void idx_close();                                 // closes all open index files
int idx_delete(int gid, int bucket);              // closes them all and removes the bucket's file
void idx_log();
const idx_header* idx_get_header(int gid, int bucket); // null when the file cannot be opened
int idx_set_header(int gid, int bucket, const idx_header* h);
int idx_get_items_in_bucket(int gid, int bucket);
int idx_set_items_in_bucket(int gid, int bucket, int count);
int64_t idx_get_bucket_date(int gid, int bucket); // now when the file cannot be opened
int idx_set_bucket_date(int gid, int bucket, int64_t date); // raises it only
idx* idx_read_item(int gid, int num);                       // live record through the cache, ring copy
idx* idx_read_item2(int gid, int num, idx* bf);             // cached record even when deleted
idx* idx_read_item_no_cache(int gid, int num, int copy);
const idx* idx_read_item_kept(int gid, int num); // as above, uncopied; the search's hits kept until an index file changes
int idx_write_item(int gid, const idx* r);                  // 1 or 0
int idx_header_resize(int gid, int bucket);                 // converts a version-102 file
int idx_resize(int gid, int bucket);                        // converts a file of smaller records
void to_rel(int num, int* bucket, int* slot);
int rel_to_val(int bucket);                                 // first article of the bucket
int item_idx_size();                                        // articles per bucket
int item_split_fromsubmid(const char* fs, char* from, char* subject, char* mid);
int item_split_fromsub(const char* fs, char* from, char* subject);
int item_get_fid(const idx* r);                             // first attached file, -1 for none
int item_get_fids(const idx* r, int* fids);                 // count; fids holds 10
int item_get_from(int gid, int num, int* hid, int* uid);
int item_get_to(int gid, int num, int* hid, int* uid);
int item_original(int gid, int num);
int item_thread_id(const idx* r);
int item_is_valid(int gid, int num);
int item_is_valid_no_cache(int gid, int num);
idx* item_get_last(int gid);
int item_is_accepted(const idx* r);
int item_get_flag(const idx* r, int bit);
int item_set_flag(idx* r, int bit, int value);

// ---- Index cache ----
struct cache_index {
    int32_t gid;
    int32_t from, to; // articles held
    int32_t alloc;    // record slots in items
    idx* items;       // slot i holds article from + i
    cache_index* next;
};
cache_index* idx_cache_get_group(int gid, int num);
idx* idx_cache_get_item(int gid, int num);
idx* idx_cache_get_items(int gid, int first, int last);
cache_index* idx_cache_check_group(int gid);
idx* idx_cache_check_item(int gid, int num);
int idx_cache_update_item(int gid, const idx* r);
void idx_cache_update_from(int gid, int from);
void idx_cache_check_size();
void idx_cache_free_one(cache_index* c);
void idx_cache_free_all();        // frees the index cache
void idx_cache_log(printf_fn pr); // the index cache's use
void idx_cache_log_stats(const cache_index* c);
int idx_max_cache_items();
int idx_cache_enabled();
idx* idx_read_items(idx* bf, int gid, int first, int last); // records from the files; bf null: allocated
int idx_cache_num_groups();
int idx_cache_size();

// ---- Full-text queueing and search filter ----
int item_fts_all_begin();     // starts queueing every article again; 0 when running or full-text is off
int item_fts_all_continue();  // one step of that: 1 while it runs (and on its last step)
int item_fts_all_next_group(); // moves on to the next discussion group; 0 at the end
int item_fts_all_cancel();    // 1
// 1 while the full re-index will still reach the group, so a new article is left to it.
int item_fts_all_will_queue(int gid);
int item_fts_do(int gid, int num); // queues one stored article; 0 when its text cannot be read
// The filter of the next search: at most 20 words, all or any of them in the
// subject (match type 1) or the sender (2); type 0 tests no field.
void item_fts_set(const char* const* words, int count, int match_all, int match_type);
int item_fts_is_valid(int group, int num); // 1 when the article may be shown
// The record of an article that item_fts_is_valid accepted since the last
// item_fts_set (among the last 512 it accepted), else null: the rows of the
// search that made them need not read them again.
const idx* item_fts_accepted(int group, int num);

// ---- Deleting and expiring ----
// A deleted article keeps its record with size 0 (and its thread links when
// deleted alone); its text stays in the item file until the bucket expires.
// Number lists name the deleted articles, at most ITEM_DEL_LIST characters
// (buffers of ITEM_DEL_LIST + 1); most caps how many one call deletes.
constexpr int ITEM_DEL_LIST = 4999;
int item_del(int gid, int num);              // the article; its attached files stay. 1 or 0
int item_del_with_files(int gid, int num);   // its attached files, then the article. 1 or 0
int item_del_attachments(int gid, int num);  // files of a live article; how many
int idx_del_item(int gid, int num);          // idx_del_item2 on the live record
int idx_del_item2(int gid, int num, const idx* r); // relinks the thread; 1, or 0 when missing or deleted
// What every deleted article goes through: the poster's counters, the actions
// log, the full-text expiry list and the group's first waiting article.
void item_deleted(int gid, int num, const idx* r, const char* who);
int item_del_all_from(int gid, int hid, int uid, const char* sender, char* list, int most); // how many
// All articles of the sender of num: the count; 0 with "Invalid sender",
// -1 with "No such article" in msg (5000 bytes).
int item_del_user_for(int gid, int num, char* msg, char* list, int most);
int item_del_thread_for(int gid, int num, char* list, int most); // how many
int item_expire(int hid, int gid, int percent); // deletes the buckets past the keep time; 1
int item_delete_bucket(int hid, int gid, int bucket); // both files of the bucket; 1
int item_expire_testing();                    // 0: expiry counts real days
int item_change_hid(int gid, int first, int last, int old_hid, int new_hid); // 1

// ---- Posting and editing ----
// What one posting hands to item_put_tof.
struct item_parameters {
    int32_t from_hid, from_uid;
    int32_t to_hid, to_uid;   // the one addressee of a chat line; 0 for everybody
    int32_t reply;            // article answered; 0 or less for a new thread
    int32_t num_fids;         // attached files already stored, at most 10
    int32_t* fids;
    int32_t inline_;
    int32_t attach_bytes;
    int32_t add_footer;
    int32_t is_discussion;    // 0 for a chat line
    int32_t tell_pull;
    int32_t log_post;
    int32_t moderate;
    int32_t is_encrypted, is_signed;
    const char* full_name;
};
constexpr int ITEM_MAX_LEN = 100000;      // longest article text
constexpr int ITEM_FOOTER_MAX = 4999;     // bytes of a group's footer added to a posting
// Room for any article the store accepts (its text, a footer and line ends)
// as item_get needs it: whatever was posted is read whole.
constexpr int ITEM_READ_MAX = ITEM_MAX_LEN + ITEM_FOOTER_MAX + 2 + ITEM_ENTRY_EXTRA + 100 + 1;
void item_parameters_clear(item_parameters* p);
// Stores a new article under num (taken with group_additem); 1 when its record
// was written, else 0 with item_err. *retry is 1 when a lack of room refused it.
// A discussion article's files are synced: in the wait loop with the turn's
// other appends, answers queued after it waiting for that sync (park on
// umsg_append_mark taken before, to be told); should the sync fail, the
// article is cut back and its number and attached files given back. Outside
// the loop they are synced before the return, a failure cutting it back (0).
// Texts here are NUL-terminated, len their length.
int item_put_tof(int gid, int num, const char* text, int len, const item_parameters* p, int* retry);
int item_is_ok(int is_discussion, const char* text, int len, int* retry, int64_t extra);
int item_contains_reject_words(int is_discussion, const char* text);
const char* item_get_footer(int gid);              // static buffer, "" when none
int item_find_last_in_thread(int gid, int num);    // -1 without a record
int item_rewrite(int gid, int num, const char* text, int len);

// ---- Moderation and votes ----
int item_set_accepted(int gid, int num, int accept, char* msg); // msg holds 5000 bytes
// The group's first waiting article after num was accepted or deleted; -1 without a group.
int item_fix_first_accepted(int gid, int num);
int item_email_and_pull_tell(int gid, int num);
// Proof that a mailed moderation line came from a notice of this server: a
// keyed hash of the article, cut to nine digits.
int item_make_code(int gid, int num, int date);
const char* item_accept_msg(int gid, int num, int code);
const char* item_reject_msg(int gid, int num, int code);
int item_check_mod_line(const char* line, const char* sender); // 1 when it was a moderation line
double item_get_rating(const idx* r);              // -1.0 when not to be shown
int item_add_rating(int gid, int num, int rating);
int item_del_rating(int gid, int num, int rating);
// The setting submit_average_user_rating as its three numbers a, b and c:
// 1 when it holds three, each at least 1, else 0.
int item_get_auto_submit_values(int* a, int* b, int* c);
void item_submit_user_average_rating(uinfo* poster, int gid, int num);
