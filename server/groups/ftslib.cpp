#include "ftslib.h"

#include "mfile.h"

#include <sys/stat.h>
#include <unistd.h>

// Placeholders until the index files are built.
#pragma GCC diagnostic ignored "-Wunused-parameter"

fts_state fts;

void fts_main_init(const char* path, int isread, const char* (*group_name)(int group),                    int (*group_gid)(const char* name),                    void (*for_each_local)(void (*fn)(int group, const char* name)),                    int (*item_is_valid)(int group, int num), const char* (*ini_lookup)(int n),                    int (*main_is_exit)()) { }
void fts_main_free() { }
void fts_init(const char* root, int isread) { }
void fts_doinit() { }
void fts_close() { }
void fts_flush_files() { }
const char* fts_ini(int n) { return {}; }
int fts_true(int n) { return {}; }
int fts_ini_find(const char* key) { return {}; }
void fts_read_ini() { }
const char* fts_dir(const char* name) { return {}; }
const char* fts_white_space() { return {}; }
int fts_hash(const char* word, int size) { return {}; }
int fts_fix_word(char* token) { return {}; }
void fts_sub_lengths_init() { }
void fts_xtable_reset() { }
fts_word_entry* fts_word_find(const char* word) { return {}; }
fts_word_entry* fts_word_find_add(const char* word) { return {}; }
fts_word_entry* fts_word_add(const char* word) { return {}; }
int fts_read_words() { return {}; }
int fts_read_word(int32_t offset, fts_word_entry* e) { return {}; }
int fts_word_append(FILE* f, fts_word_entry* e) { return {}; }
int fts_word_update(fts_word_entry* e) { return {}; }
int fts_write_words() { return {}; }
int fts_open() { return {}; }
int fts_word_open() { return {}; }
int fts_point_seek(FILE* f, int32_t offset) { return {}; }
int fts_point_write(FILE* f, int group, int num, int score, int day) { return {}; }
void fts_cache_write_one(FILE* fpoint, FILE* fwords, fts_word_entry* e, fts_hit* hits) { }
fts_hit* fts_read_do(const fts_word_entry* e, int max) { return {}; }
fts_hit* fts_read2(int32_t offset, int* counter, fts_hit* list, int max) { return {}; }
void fts_read_free(fts_hit* hits) { }
int fts_open_new() { return {}; }
void fts_index_write() { }
const fts_word_entry* fts_index_find(const char* word) { return {}; }
void fts_read_groups() { }
void fts_append_total() { }
int fts_write_group() { return {}; }
int64_t lib_flength(const char* name) { return {}; }
void* r_malloc(int64_t n) { return {}; }
fts_word_entry* fts_malloc() { return {}; }
int64_t fts_mem() { return {}; }
void log_mcount() { }
void fts_stats(int* words, int* unique) { }
const char* fts_group_name(int group) { return {}; }
int fts_group_find(const char* name) { return {}; }
int fts_group_find_add(const char* name) { return {}; }
int fts_validgid(int group) { return {}; }
int fts_file_exists(const char* name) { return {}; }
int fts_write_text(const char* name, const char* text) { return {}; }
int fts_add_queue(int group, int num, const char* text) { return 1; }
int fts_add_queue_do(int close_only) { return {}; }
int fts_add_queue_tell_index_write() { return {}; }
int fts_add_queue_tell_expire() { return {}; }
int fts_add_queue_process() { return {}; }
int fts_set_queue_upto(int64_t offset) { return {}; }
int64_t fts_get_queue_upto() { return {}; }
int fts_add3(int group, int num, const char* text) { return {}; }
int fts_add2(const char* name, int num, const char* text, int group) { return {}; }
int fts_find_head(const char* line) { return {}; }
int fts_add_line(const char* line) { return {}; }
void fts_free_head() { }
void fts_uni_add(const char* word) { }
void fts_uni_add2(const char* word) { }
void fts_uni_cache2(int group, int num, int64_t date) { }
void fts_cache_add(fts_word_entry* e, int weight, int group, int num, int64_t date) { }
void fts_cache_write() { }
int fts_cache_points() { return {}; }
int fts_add_check_flush(int mark, int force) { return {}; }
void fts_background() { }
void fts_background_reset() { }
int fts_doswitch() { return {}; }
int fts_reload() { return {}; }
void fts_expire(int force) { }
void fts_expire_point() { }
void fts_mark_del(int group, int num) { }
int fts_is_del(int group, int num) { return {}; }
int hashdel(int group, int num) { return {}; }
int fts_del_count() { return {}; }
void fts_free_del() { }
int fts_rename_both() { return {}; }
int myrename(const char* old_name, const char* new_name) { return {}; }
int fts_del_old() { return {}; }

int safe_rename(const char* old_name, const char* new_name) {
    if (link(old_name, new_name) != 0) return -1;
    // Exactly two links means new is our link to old's data and nothing else shares it.
    struct stat st;
    if (stat(old_name, &st) != 0 || st.st_nlink != 2) {
        unlink(new_name); // a writer must never read a file that is still being appended to
        return -1;
    }
    if (my_remove(old_name) == 0) return 0;
    unlink(new_name);
    return -1;
}
