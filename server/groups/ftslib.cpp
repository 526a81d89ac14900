// Full-text index library: opening and closing the index in either mode.
#include "ftslib.h"

#include "dir.h"
#include "emsg.h"
#include "mfile.h"
#include "safe.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

void fts_main_init(const char* path, int isread, const char* (*group_name)(int group),
                   int (*group_gid)(const char* name),
                   void (*for_each_local)(void (*fn)(int group, const char* name)),
                   int (*item_is_valid)(int group, int num), const char* (*ini_lookup)(int n),
                   int (*main_is_exit)()) {
    // A second call in the same mode changes nothing: its path and callbacks are ignored. A call
    // in the other mode closes the index first and opens it anew.
    if (fts.active && fts.isread == (isread ? 1 : 0)) return;
    if (fts.active) fts_close();
    fts.get_group_name = group_name;
    fts.get_group_gid = group_gid;
    fts.group_for_each_local = for_each_local;
    fts.item_is_valid = item_is_valid;
    fts.ini_lookup = ini_lookup;
    fts.main_is_exit = main_is_exit;
    char root[600];
    nsprintf(root, sizeof root - 1, "%s/fts", path);
    // The result is not looked at, as the folder normally exists already.
    mkdir(root, 0770);
    fts.active = 1;
    fts_init(root, isread);
}

// Pending work is handed on before fts_close empties the word table it may refer to.
void fts_main_free() {
    if (!fts.active) return;
    fts_add_check_flush(0, 1);
    fts_add_queue_do(1);
    fts_close();
    fts_free_options();
    fts_free_head();
    fts_add_reset();
    fts.active = 0;
}

void fts_init(const char* root, int isread) {
    ncpy(fts.root, root, sizeof fts.root - 1);
    fts.isread = isread ? 1 : 0;
    fts_doinit();
}

// The options come first, because the group bound, the record size and the choice of point file
// depend on them.
void fts_doinit() {
    dmsg("Initializing FTS system {%s} %d \n", fts.root, fts.isread);
    fts_read_ini();
    fts.max_groups = atoi(fts_ini(5));
    if (fts.max_groups <= 0) fts.max_groups = 60000;
    fts.istime = fts_true(4);
    // Option 4 sets record size and file name together, so the 7 and 9 byte records do not share a
    // file.
    fts.psize = fts.istime ? 9 : 7;
    fts.file_point = fts.istime ? "pointx.fts" : "point.fts";
    // Read mode leaves the table empty and finds words through the hash index on disk.
    if (!fts.isread) fts_read_words();
    fts.word_upto = static_cast<int32_t>(lib_flength(fts_dir("words.fts")));
    fts_read_groups();
    dmsg("Total items in database %d\n", fts.total_items);
    fts_sub_lengths_init();
    dmsg("FTS system ready.\n");
}

// The cache is written while the word entries its points belong to still exist.
void fts_close() {
    if (fts_cache_points() > 0) fts_cache_write();
    fts_flush_files();
    if (fts.fpoint_new) my_fclose(&fts.fpoint_new);
    fts_free_words();
}

void fts_sub_lengths_init() {
    fts.nsub = 0;
    // Substring starts advance by 2 only while every length is even: "4,6" keeps 2, "3,4" gives 1.
    fts.lengths_add = 2;
    char buf[600];
    ncpy(buf, fts_ini(11), sizeof buf - 1);
    for (char* p = strtok(buf, " \t,\r\n"); p && fts.nsub < 20; p = strtok(nullptr, " \t,\r\n")) {
        int n = atoi(p);
        // Lengths outside 1 to FTS_WORD_LEN are skipped, so "0,4,13" leaves only 4.
        if (n < 1 || n > FTS_WORD_LEN) continue;
        fts.sub_lengths[fts.nsub++] = n;
        if (n % 2) fts.lengths_add = 1;
    }
}
