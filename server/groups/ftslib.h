// Full-text index library. One folder "fts" under the data directory holds
// the words file, the point chains, the hash index and the totals. The index
// writer program runs the library in write mode (adds queued articles,
// rewrites at expiry, publishes new versions through switch.fts); the server
// runs it in read mode (queues articles, searches, reloads on a switch).
// Binary integers are native machine words, never converted.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int FTS_HASH_SIZE = 20000;   // buckets of the word table and of hash1.fts
constexpr int FTS_WORD_LEN = 12;       // bytes of a word kept and compared
constexpr int FTS_WORD_REC = 24;       // bytes of a record in words.fts
constexpr int FTS_MAX_COUNT = 30000;   // a word's count stops growing here
constexpr int FTS_GROUP_LINK = 65535;  // point record: link to the next chunk
constexpr int FTS_GROUP_EMPTY = 65534; // point record: empty slot of a chunk
constexpr int FTS_MAX_TEXT = 100000;   // longest article text in the queue
constexpr int FTS_NOPTIONS = 12;

// One indexed word: its record in words.fts and the state of its chain.
struct fts_word_entry {
    int32_t offset; // of its record in words.fts
    int32_t head;   // first point record of the chain, -1 none
    int32_t tail;   // where the next point record goes, -1 none
    int16_t free;   // empty slots left in the last chunk
    int16_t count;  // points appended so far (from -1, at most 30000)
    char word[FTS_WORD_LEN]; // NUL padded, no terminator at 12 bytes
    // In memory only, for the writer's indexing.
    uint32_t hash;           // of the word, for the in-memory table
    uint32_t article;        // the article that last met it (see fts_add.cpp)
    int32_t weight;          // its weight in that article
    int32_t cached;          // points of it waiting in the add cache
};

// One point read from a chain, or waiting in the add cache.
struct fts_hit {
    int32_t group;
    int32_t num;
    int32_t score;
    int32_t day;
    fts_hit* next;
};

// Callbacks given at fts_main_init.
typedef const char* (*fts_group_name_fn)(int group);
typedef int (*fts_group_gid_fn)(const char* name);
typedef void (*fts_group_walk_fn)(int group, const char* name);
typedef void (*fts_for_each_local_fn)(fts_group_walk_fn fn);
typedef int (*fts_item_valid_fn)(int group, int num);
typedef const char* (*fts_ini_lookup_fn)(int n);
typedef int (*fts_is_exit_fn)();

// The library's state, shared by its files (index, add, upkeep, search).
struct fts_state {
    int active;           // between fts_main_init and fts_main_free
    int isread;           // 1 server (read mode), 0 writer (write mode)
    char root[600];       // the index folder
    int max_groups;       // bound on group numbers (option 5, 60000)
    int istime;           // point records carry the day (pointx.fts)
    int psize;            // point record size, 7 or 9
    const char* file_point; // "point.fts" or "pointx.fts"
    int wtotal;           // most points one search or expiry read takes
    int total_items;      // articles in the index
    int32_t word_upto;    // length of words.fts
    int32_t point_upto;   // length of the open point file
    int point_atend;      // the point file's position is its end
    FILE* fpoint;         // open point file, or null
    FILE* fwords;         // open words file, or null
    FILE* fpoint_new;     // point_n.fts during an expiry rewrite, or null
    int sub_lengths[20];  // lengths of substrings indexed besides whole words
    int nsub;
    int lengths_add;      // step between substring starts
    fts_group_name_fn get_group_name;
    fts_group_gid_fn get_group_gid;
    fts_for_each_local_fn group_for_each_local;
    fts_item_valid_fn item_is_valid;
    fts_ini_lookup_fn ini_lookup;
    fts_is_exit_fn main_is_exit;
};
extern fts_state fts;

// ---- Start and stop ----

// Opens the index in the folder fts under path in the given mode, keeping the callbacks.
void fts_main_init(const char* path, int isread, const char* (*group_name)(int group),
                   int (*group_gid)(const char* name),
                   void (*for_each_local)(void (*fn)(int group, const char* name)),
                   int (*item_is_valid)(int group, int num), const char* (*ini_lookup)(int n),
                   int (*main_is_exit)());
void fts_main_free(); // writes out pending points (write mode) and closes the index
void fts_init(const char* root, int isread); // sets the folder and mode, then fts_doinit
void fts_doinit();     // (re)loads options, point file choice, words (write mode), totals
void fts_close();      // writes the add cache, closes the files, empties the word table
void fts_flush_files(); // closes the words and point files; the next use reopens them

// ---- Options and names ----

const char* fts_ini(int n); // option value, "" when unset
int fts_true(int n);        // option value contains "true" in any case
int fts_ini_find(const char* key); // option number, -1 unknown
void fts_read_ini();        // fts.conf, then the lookup for options still unset
const char* fts_dir(const char* name); // the index folder, "/" and name (static buffer)
const char* fts_white_space();         // the token separators of article and search text
int fts_hash(const char* word, int size);
// Normalises a token in place into an index word: 1 when it is one, 0 when not.
int fts_fix_word(char* token);
void fts_sub_lengths_init(); // substring lengths from option 11
void fts_xtable_reset();     // rebuilds the character table at the next fts_fix_word (options changed)

// ---- Words ----

fts_word_entry* fts_word_find(const char* word);
fts_word_entry* fts_word_find_add(const char* word); // write mode: made when new
fts_word_entry* fts_word_add(const char* word);      // write mode
int fts_read_words();                                // 1, 0 when words.fts cannot be opened
int fts_read_word(int32_t offset, fts_word_entry* e); // one record of the open words file; 1 or 0
int fts_word_append(FILE* f, fts_word_entry* e);     // 1, 0 when the seek fails
int fts_word_update(fts_word_entry* e);              // 1 or 0
int fts_write_words();                               // words_n.fts from the table; 1 or 0
int fts_unhashed_words(); // words added since the hash index was last written
// Every word of the table, in the order they came; count in *n.
fts_word_entry* const* fts_word_all(int* n);

// ---- Point file ----

int fts_open();      // point file open (read-only in read mode); also sets wtotal; 1 or 0
int fts_word_open(); // words file open; 1 or 0
// n bytes at pos of an open index file: the count read (short at its end),
// -1 for a position before its start. Read mode reads by pread and so sees
// the writer's changes to a file kept open; write mode reads through the stream.
int64_t fts_read_at(FILE* f, int64_t pos, void* buf, size_t n);
int fts_point_seek(FILE* f, int32_t offset); // 0 on success
int fts_point_write(FILE* f, int group, int num, int score, int day); // bytes written
void fts_cache_write_one(FILE* fpoint, FILE* fwords, fts_word_entry* e, fts_hit* hits);
// The same for n points in order (their next is not followed).
void fts_cache_write_points(FILE* fpoint, FILE* fwords, fts_word_entry* e, const fts_hit* hits, int n);
// Between these the point and word writes of the two files are gathered in
// memory and written at the outermost end, each run of neighbouring records
// in one write; every other use of the files writes them out first.
void fts_write_batch_begin(FILE* fpoint, FILE* fwords);
void fts_write_batch_end();
void fts_write_out(); // what is gathered, now
fts_hit* fts_read_do(const fts_word_entry* e, int max); // the word's chain
fts_hit* fts_read2(int32_t offset, int* counter, fts_hit* list, int max);
void fts_read_free(fts_hit* hits);
int fts_open_new(); // creates point_n.fts; 1 or 0

// ---- Hash index and total ----

void fts_index_write();
const fts_word_entry* fts_index_find(const char* word); // static slot until the next call, or null
void fts_read_groups();
void fts_append_total();
int fts_write_group(); // groups_n.fts; 1 or 0

// ---- Small operations ----

int64_t lib_flength(const char* name); // 0 when it cannot be opened
// Moves old to new without ever replacing a file: a hard link, then the old
// name removed. 0 (also when a taker removed new in between), or -1 when new
// exists or the link fails (old stays).
int safe_rename(const char* old_name, const char* new_name);
void* r_malloc(int64_t n); // counted allocation (cleared), freed with d_free
fts_word_entry* fts_malloc(); // one cleared entry of the pool
int64_t fts_mem();
void log_mcount();
void fts_stats(int* words, int* unique); // returns and clears the counters
const char* fts_group_name(int group);   // "fts_dud_gid" for numbers out of range
int fts_group_find(const char* name);    // -1 when unknown
int fts_group_find_add(const char* name);
int fts_validgid(int group);             // 0 <= group < max_groups
int fts_file_exists(const char* name);   // a file of the index folder exists
int fts_write_text(const char* name, const char* text); // creates a file of the index folder; 1 or 0

// ---- Queue (server side, read mode) ----

int fts_add_queue(int group, int num, const char* text); // 1 when queued
int fts_add_queue_do(int close_only); // hands add.tmp over as add.fts; 1 when handed
// Hands the queue over at once unless the writer still holds the last one
// (then the periodic hand-over does); 1 when handed.
int fts_add_queue_hand_over();
int fts_add_queue_tell_index_write(); // control record: flush after this queue
int fts_add_queue_tell_expire();      // control record: expire now

// ---- Adding (writer side, write mode) ----

int fts_add_queue_process(); // 1 when a queue file was processed or interrupted
int fts_set_queue_upto(int64_t offset);
int64_t fts_get_queue_upto();
int fts_add3(int group, int num, const char* text);
int fts_add2(const char* name, int num, const char* text, int group);
int fts_find_head(const char* line);
int fts_add_line(const char* line);
void fts_free_head();
void fts_uni_add(const char* word);
void fts_uni_add2(const char* word);
void fts_uni_cache2(int group, int num, int64_t date);
void fts_cache_add(fts_word_entry* e, int weight, int group, int num, int64_t date);
void fts_cache_write();
int fts_cache_points(); // points waiting in the add cache
int fts_add_check_flush(int mark, int force);

// ---- Upkeep (both modes) ----

void fts_background(); // heartbeat, at most once per 5 seconds
void fts_background_reset(); // lets the next fts_background run at once, and a flush request too
void fts_background_due();   // lets the next fts_background run at once
int fts_doswitch();    // read mode: reload when switch.fts exists
int fts_reload();
void fts_expire(int force);
void fts_expire_point();
void fts_mark_del(int group, int num);
int fts_is_del(int group, int num);
int hashdel(int group, int num);
int fts_del_count();
void fts_free_del();
int fts_rename_both();
int myrename(const char* old_name, const char* new_name);
int fts_del_old();

// ---- Inside the library ----

void fts_free_options();
void fts_free_words();
void fts_mem_add(int64_t n);            // bytes held by the library, +/-
void fts_count_word();                  // one more token indexed
void fts_count_unique();                // one more distinct word of an article
void fts_add_reset();                   // empties the article table and the flush state

// ---- Search (fts_search.cpp) ----

constexpr int FTS_MAX_TERMS = 20;
constexpr int FTS_PAGE_MAX = 500;   // hits on one result page (fts_page_size at most)
constexpr int FTS_MAX_HITS = 10001; // hits one search gathers, wtotal + 1 at most

// One search: terms looked up as whole words (or, with partial, inside longer
// words), limited to the groups the patterns name or to one group and to the
// days of since and before (seconds, 0 for no limit), merged per article,
// only articles holding every term when all is set, sorted (2 date, 3 group,
// else score), and the results first..last that may be shown put in names,
// groups_out, nums, scores and days from index 0 (room for last - first + 1
// and at least nterms + 1 entries). counts[i] receives the points read for
// term i, counts[nterms] the results that may be shown. The total of points
// read, 0 when the index cannot be opened.
int fts_search(const char* const* terms, int nterms, int all, const char* groups, int group, int64_t since,
               int64_t before, int sort, int partial, int* counts, int first, int last, const char** names,
               int* groups_out, int* nums, int* scores, int* days);
int fts_make_mask(char* mask, const char* patterns, int group); // marks the groups a search may report; 1
void fts_make_mask_cb(int group, const char* name);
// Cuts text (at most 599 bytes) at ",. \t\r\n" into at most max terms, a part
// in double quotes kept whole; the terms point into one static buffer.
int fts_split_terms(const char* text, char** out, int max);
int fts_vlist_times(fts_hit* hits, int factor); // multiplies every score; the number of hits
fts_hit* fts_read_substring_do(const char* term, int max); // points of every word containing term
int sort_point(const void* a, const void* b);      // group, then article, ascending
int sort_score(const void* a, const void* b);      // score down, day down, group up
int sort_date_score(const void* a, const void* b); // day down, score down, group up
int sort_gid_score(const void* a, const void* b);  // group up, score down, day down
