// Discussion groups and chat rooms: the group records in groups.dat, the
// in-memory group index, creation and numbering, categories and the disk scan.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct pair;
struct umsg_write_hooks;

// One group or chat room as stored in groups.dat: 312 bytes, native order,
// written exactly as held in memory.
struct gdat {
    int32_t hid;                // host id of the owning server
    int32_t gid;                // group id, unique per owning server
    int32_t min;                // lowest article number still held
    int32_t max;                // highest article number handed out
    int32_t tot;                // articles held
    int32_t fmin;               // lowest attached-file number
    int32_t fmax;               // highest attached-file number handed out
    int32_t days;               // days articles are kept
    int32_t fdays;              // days attached files are kept
    unsigned char flags[16];    // bit n in byte n/8, value 1 << (n % 8)
    int32_t pull_upto;          // last article fetched by the news puller
    int32_t users;              // users present in a local chat room
    int32_t thread_upto;        // article number threaded by the puller
    int32_t nntp_offset;        // added to numbers shown to news readers
    int32_t created;            // creation time on the owning server
    int32_t first_not_accepted; // first article of a moderated group still waiting; 0 when none
    int32_t last_post;          // time the last article number was taken
    int32_t ugroup;             // user group the group is limited to; 0 when none
    unsigned char reserved[128];
    char title[100];            // full title, NUL-terminated
};
static_assert(sizeof(gdat) == 312, "gdat is 312 bytes in groups.dat");
static_assert(offsetof(gdat, flags) == 36 && offsetof(gdat, pull_upto) == 52);
static_assert(offsetof(gdat, ugroup) == 80 && offsetof(gdat, title) == 212);
constexpr int GDAT_SIZE = 312;
constexpr int GROUPS_VERSION = 100; // the word at the head of groups.dat
constexpr int GROUP_MOST_DAYS = 999999; // the longest keeping period, the new-group default
void gdat_pack(const gdat* g, unsigned char* out);  // the 312 bytes as stored
void gdat_unpack(const unsigned char* in, gdat* g); // the title comes back terminated

// Flag bits of gdat.flags.
enum {
    GF_PRIVATE = 0, GF_NNTP = 1, GF_PULL = 2, GF_WORLD = 3, GF_ADULT = 4, GF_GROUP = 5,
    GF_SPORTS = 6, GF_MUSIC = 7, GF_COMPUTERS = 8, GF_SCIENCE = 9, GF_FILM = 10, GF_SOCIAL = 11,
    GF_PERSISTENT = 12, GF_UPTODATE = 13, GF_DELETED = 14, GF_DEFAULTPOST = 15,
    GF_MODERATED = 16, GF_PULLONLY = 17, GF_NNTPNAME = 18, GF_RATINGS = 19, GF_ENCRYPTED = 20
};
int gdat_flag(const gdat* g, int bit);          // 0 for a null record
void gdat_set_flag(gdat* g, int bit, int on);

// Form keywords of the group pages and the flag bits they set.
struct group_info_row {
    const char* name;
    int isflag;
    int bit; // 0 on rows that are not flags
};
extern const group_info_row g_info[25];
int group_ninfo();                  // 25
const char* group_info(int n);      // keyword of row n, "" out of range

// Record access. A position is the byte offset of the record in groups.dat.
gdat* group_getrec(int hid, int gid);             // a copy the next call overwrites; null when unknown
const gdat* group_getrec_fast(int hid, int gid);  // the index's own copy; read only
gdat* group_getrec_2(int hid, int gid, int nocopy);
// Rewrites in place and tells; 1 or 0. The index takes the record only once
// it is written; in the wait loop the write joins the turn's sync, and what
// the request making it answers waits for that sync.
int group_setrec(gdat* g);
int group_setrec2(gdat* g, int tell);
// Joins groups.dat to the turn's sync with the hooks of an article whose
// number it holds, so that a failed sync takes the article back too; as
// umsg_sync_file_hooked: 2 joined, 1 synced now, 0 failed.
int group_record_sync(const umsg_write_hooks* hooks);
int group_addrec(const gdat* g);                  // append (or rewrite a known group) and tell; 1 or 0
void group_deleted_remove();                      // drops deleted groups from groups.dat (daily)
int group_change_hid(int old_hid, int new_hid);   // rewrites groups.dat and the items; 1 or 0

// Flag tests; null gives false for the first seven.
int gdat_is_moderated(const gdat* g);
int gdat_is_encrypted(const gdat* g);
int group_ispull(const gdat* g);
int group_ispullonly(const gdat* g);
int group_isnntp(const gdat* g);
int group_isnews(const gdat* g);
int group_isnntp_name(const gdat* g);
int group_ischat(const gdat* g);      // 1 for a chat room
int group_isprivate(const gdat* g);
int group_ispersistent(const gdat* g);
int group_isworldwide(const gdat* g);
int group_isuptodate(const gdat* g);
void group_set_uptodate(gdat* g, int on);

// Form values.
void bmp_fromlist(unsigned char* flags, const pair* list);
int gdat_fromlist(gdat* g, const pair* list);     // 1
pair* list_from_bmp(const unsigned char* flags);  // new list, "checked" per set flag row
pair* group_tolist(const gdat* g);                // new list of the numbers, flags and title
const char* flags_to_str(const unsigned char* flags); // static buffer

// Title parts; a null record gives "".
const char* gdat_just_title(const gdat* g);       // points into the record
const char* gdat_nntp_name(const gdat* g);        // static buffer
void gdat_copy(gdat* to, const gdat* from);

// The index entry of a live group.
struct gindex {
    gdat* g;             // the index's own copy
    int hid, gid;
    char* title;         // full title
    char* just_title;    // plain title
    char* nntp_title;    // news name, "" when none
    int del;             // mark of the federation's full refresh
    int pos;             // position in groups.dat
    gindex* next_gid;
    gindex* next_title;
    gindex* next_nntp_title;
    gindex* next_just_title;
    gindex* next_local;
    gindex* next_remote;
};

void group_init(); // builds the group index
void gindex_build();
void gindex_free_all(); // frees the group index
int gindex_add_entry(const gdat* g, int pos);     // 1
int gindex_update_one(const gdat* g, int pos);    // 0 when unknown
int gindex_remove_one(int hid, int gid);          // 0 when unknown
gindex* gindex_get_by_id(int hid, int gid);
int gindex_findpnt(int hid, int gid);             // -1 when unknown
void gindex_clear_delete(int hid, int gid);
gindex* gindex_get(int local);                    // head of the local or remote list

// Lookups by name: copies in one static buffer; null when not found.
gdat* group_find_full_title(const char* title, int priv, int others);
gdat* group_find_just_title(const char* title, int priv, int others);
gdat* group_find_nntp_title(const char* name, int priv, int others);
const char* group_title(int hid, int gid);        // "" when unknown
const char* group_nntp_name(int hid, int gid);    // "" when unknown

// Walks over this server's groups.
int group_for_each_local_set_user(int hid, int uid, int discussions_only); // 1
int gindex_for_each_local_nntp_accessable(void (*fn)(gindex* e));

// Counts and counter texts.
int group_num_local_groups(int chats, int discussions); // recounted at most every 5 seconds
int group_num_local_items();                      // articles of local discussion groups
int group_get_num_items_int(const gdat* g);
int group_get_num_new_int(const gdat* g, int upto);
const char* group_val(const gdat* g, int n);      // "%d" or "%d?" in the temporary ring
const char* group_get_num_users(const gdat* g);

// Creation and numbering of this server's groups.
int group_add(const pair* form, int gid, char* err); // err holds 5000 bytes; the id or -1
int group_next_gid();
int group_last_gid();
char* group_info_clean(char* s);
int group_title_valid(const char* title);
int group_additem(int gid);                       // next article number, -1 when unknown or not recorded
int group_additem2(int gid, int tell);
int group_unadditem(int gid);                     // gives it back; 1 or 0
int group_unadditem2(int gid, int tell);
// An article num that was cut back after its number was taken: uncounted,
// and the highest number given back when it still is num. 1 or 0.
int group_takeback_item(int gid, int num);
int group_get_next_id(int gid);
int group_fadditem(int gid);                      // next attached-file number, -1 when unknown or not recorded
int group_setmin(int hid, int gid, int min);
int group_getrange(int hid, int gid, int* min, int* max, int* tot); // 1 or 0
int group_getfrange(int hid, int gid, int* fmin, int* fmax);        // 1 or 0
int group_getdays(int hid, int gid);
int group_get_upto(int hid, int gid);
int group_first_not_accepted(int hid, int gid);
int group_set_thread_upto(int hid, int gid, int n);
int group_get_thread_upto(int hid, int gid);
// The news puller's pull position (next upstream number wanted); 1 when stored.
int group_setupto(int hid, int gid, int n);
// Maps the group's highest number to the upstream number when that is above
// it (the news number offset); 1 when set and stored, 0 otherwise.
int group_set_nntp_offset(int hid, int gid, int upstream);
int group_send_to_other_servers(int hid, int gid, int counters_only); // 1 or 0
void group_set_users(int gid, int n);

// Walks straight over groups.dat in file order; deleted records are skipped.
// Each walk hands out its records in its own buffer, overwritten by its next call.
// The title search (one at a time): words of text (the first 10, lower-cased)
// and the flags ticked in form; match_all asks for every word. 1, or 0 when
// groups.dat cannot be opened.
int group_search_start(const char* text, const pair* form, int match_all);
// The next match with its full title (100 bytes), host and group id copied
// out; null at the end, which closes the search.
gdat* group_search_next(char* title, int* hid, int* gid, int priv, int others, int chats_only,
                        int discussions_only);
int group_search_end();                           // 1
int group_search_match(const char* text);         // the text holds the words (case ignored)
const char* group_trim(const char* text);         // lower-cased, without blanks, tabs, dots; static
const char* flags_show(const unsigned char* flags); // "%x " per byte, static
// The plain scan: every live record; the file stays open until group_scan_end.
FILE* group_scan_start();                         // null when groups.dat cannot be opened
gdat* group_scan_next(FILE* f, char* title, int* hid, int* gid);
int group_scan_end(FILE* f);                      // 1
// The resumable scan keeps only a position; the file is opened on each call.
long group_scan2_start();                         // first position, 0 when groups.dat cannot be opened
gdat* group_scan2_next(long* pos, char* title, int* hid, int* gid); // null at the end

// Deletion and upkeep. A deleted group leaves the index at once, keeps its
// record marked deleted in groups.dat until the daily compaction, and (when
// it is this server's) loses its article buckets and member records.
int group_delete(int hid, int gid);               // 1, or 0 when the index does not know it
int group_delete_files(const gdat* r);            // nothing for another server's group; 1
void group_trim_empty();                          // daily: empty chat rooms that are not persistent
void host_clear_up_to_date(int hid);              // the link to that host's groups is lost
void group_remote_clear_up_to_date();             // in groups.dat and the index: others' cleared, ours set
int group_delete_last_groups_of_host(int hid, int count); // refuses that host's newest groups; how many went
int group_delete_with_hid(int hid);               // every group of that host; 1
int group_delete_all_groups_of_host(int hid);     // the same without the console line
void group_scandisk(int compare);                 // start-up recount of the local groups' storage
void group_scanone(const gdat* g, int hid, int gid); // adds one group's article and file bytes
void group_debug_scan(int gid, int (*pr)(const char* fmt, ...)); // article numbers and thread links

// What the full-text index asks of the groups.
const char* group_title_local(int group); // the group's full title, "" when unknown
int group_get_local_gid(const char* name); // id of the local group with that full title, -1 when none
// fn for every local group the user set by group_for_each_local_set_user may read.
void group_for_each_local_accessable(void (*fn)(int group, const char* name));
int group_num_discussions();      // this server's discussion groups
int group_num_chatrooms();        // this server's chat rooms
int group_num_discussion_items(); // articles of this server's discussion groups

const char* group_just_title(int hid, int gid); // the plain title, "" when unknown

// Expiry walks over this server's groups at a level 0..100 (percent the keep time is shortened).
void group_expire_items(int level); // articles
void group_expire_files(int level); // attached files

// Introductions: intro.dat of the group folder, the text exactly as given.
constexpr int GROUP_INTRO_MAX = 9999;                // characters group_get_intro gives back
int group_set_intro(int gid, const char* text);      // 1 when written
const char* group_get_intro(int gid);                // static buffer; "" when none

// The six categories are the flag bits GF_SPORTS..GF_SOCIAL. Their names come
// from group_categories.dat ("position name" lines, position 1..6, '#'
// comments) or default to English; a name is one word.
void group_categories_read(); // (re)reads the file; names it leaves out stay
void group_categories_free(); // frees the names
const char* const* group_category_list(); // the six names and a null, static
const char* group_category_text(int bit); // translated name, "" for another bit

// Links and addresses of groups.
const char* nntp_base_ref();                  // this server's news link, temporary copy
const char* group_nntp_ref(const gdat* g);    // news link of the group, static; null when it has none
char* group_nntp_name_or_num(int gid, char* bf, int size); // news name or id; null for an unknown group
const char* group_email_address(int gid);     // mail address of a local group, static
int group_show_ratings(int gid);              // 1 when the local group shows article ratings

// The lines of a local chat room from first to last that user (hid, uid) may
// see, "sender: text\n" each: a new block the caller frees and its length in
// *len; null when there is none. The walk stops past CHAT_HISTORY_MAX bytes.
constexpr int CHAT_HISTORY_MAX = 1000000;
char* chat_history(int gid, int hid, int uid, int first, int last, int* len);
