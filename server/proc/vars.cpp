#include "vars.h"

#include "dfile.h"
#include "dir.h"
#include "emsg.h"
#include "lib.h"
#include "lib_file.h"
#include "mfile.h"
#include "timer.h"
#include "wild.h"

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

int32_t vars[VARS_SLOTS] = {};

namespace {

constexpr int BLOCK_BYTES = 2000;
constexpr int FILE_BYTES = 4 + BLOCK_BYTES;
constexpr int64_t BACKUP_AGE = 5; // seconds a backup is kept before the next save replaces it
static_assert(sizeof vars == BLOCK_BYTES, "the block is 500 32-bit slots");

struct path_bf {
    char bf[5000];
};

const char* vars_path(path_bf& p, const char* name) { return file_work2(p.bf, name); }

// Modification time through stat; exists cleared when there is no such file.
int64_t mtime_of(const char* path, bool* exists) {
    struct stat st;
    *exists = stat(path, &st) == 0;
    return *exists ? static_cast<int64_t>(st.st_mtime) : 0;
}

void (*save_hook)(int step) = nullptr;

void save_step(int step) {
    if (save_hook) save_hook(step);
}

// The old file under the backup's name: a hard link (neither file is ever
// held in memory, so the layer has nothing to track), else a copy.
bool keep_backup(const char* main_path, const char* backup_path) {
    if (link(main_path, backup_path) == 0) return true;
    return lib_file_copy(main_path, backup_path) == 1;
}

void put_i32(unsigned char* to, int32_t v) { memcpy(to, &v, 4); }
int32_t get_i32(const unsigned char* from) {
    int32_t v;
    memcpy(&v, from, 4);
    return v;
}

// Reads and checks one copy of the file into block; 1 when it is usable.
// log set: the reason for a refusal goes to the info log.
int read_copy(const char* path, int32_t* block, bool log) {
    MFILE* f = mem_fopen(path, "rb");
    if (!f) {
        if (log) imsg("Failed to load persistent variables - could not find {%s}", path);
        return 0;
    }
    unsigned char raw[FILE_BYTES];
    size_t got = mem_fread(raw, 1, sizeof raw, f);
    mem_fclose(&f);
    if (got < sizeof raw) {
        if (log) imsg("Could not read full block size (%d bytes) from {%s}", BLOCK_BYTES, path);
        return 0;
    }
    int32_t version = get_i32(raw);
    for (int i = 0; i < VARS_SLOTS; i++) block[i] = get_i32(raw + 4 + 4 * i);
    if (version <= 99) {
        if (log) imsg("Invalid version value in vars file (%d)", version);
        return 0;
    }
    // Files of version 100 carry no check value.
    if (version > 100 && block[VAR_CHECK] != VARS_CHECK_VALUE) {
        if (log) imsg("Invalid check value in vars file (%d!=%d)", block[VAR_CHECK], VARS_CHECK_VALUE);
        return 0;
    }
    // The text slots are read as terminated texts: a damaged file must not run them on.
    reinterpret_cast<char*>(block + VAR_VERSION_TEXT)[VARS_VERSION_TEXT_SIZE - 1] = 0;
    reinterpret_cast<char*>(block + VAR_MASTER_NAME)[VARS_MASTER_NAME_SIZE - 1] = 0;
    return 1;
}

} // namespace

char* vars_text(int slot) {
    if (slot < 0 || slot >= VARS_SLOTS) return nullptr;
    return reinterpret_cast<char*>(&vars[slot]);
}

int vars_save() {
    dmsg("vars_save()");
    path_bf main_bf, backup_bf, tmp_bf;
    const char* main_path = vars_path(main_bf, "vars.dat");
    const char* backup_path = vars_path(backup_bf, "vars.dat2");
    const char* tmp_path = vars_path(tmp_bf, "vars.tmp");
    save_step(0);

    // The new file first, whole and synced: until it is, both old copies stand.
    unsigned char raw[FILE_BYTES];
    vars[VAR_CHECK] = VARS_CHECK_VALUE;
    put_i32(raw, VARS_VERSION);
    for (int i = 0; i < VARS_SLOTS; i++) put_i32(raw + 4 + 4 * i, vars[i]);
    lib_file_new out(tmp_path);
    MFILE* h = out.handle();
    if (!h || mem_fwrite(raw, 1, sizeof raw, h) != sizeof raw || !out.commit()) {
        emsg("Failed to save persistent variables - could not write to {%s}", tmp_path);
        return 0;
    }
    save_step(1);

    // The backup keeps an earlier save's file; it is replaced only once it is
    // more than a few seconds old, so a burst of saves cannot replace both
    // copies. It becomes a second name of the old file, which keeps the
    // file's time, while vars.dat stays in place throughout.
    bool main_exists = false, backup_exists = false;
    mtime_of(main_path, &main_exists);
    int64_t backup_time = mtime_of(backup_path, &backup_exists);
    if (main_exists && backup_exists && backup_time < time_now() - BACKUP_AGE) {
        if (mem_remove(backup_path) != 0) emsg("Failed to remove backup variables file (%s)", backup_path);
        else backup_exists = false;
    }
    save_step(2);
    if (main_exists && !backup_exists && !keep_backup(main_path, backup_path))
        emsg("Failed to copy (%s) to (%s)", main_path, backup_path);
    save_step(3);

    // One rename puts the new file in the old one's place.
    if (mem_rename(tmp_path, main_path, 0) != 0) {
        emsg("Failed to rename (%s) to (%s)", tmp_path, main_path);
        return 0;
    }
    save_step(4);
    return 1;
}

void vars_set_save_hook(void (*hook)(int step)) { save_hook = hook; }

void vars_remove_temp() {
    path_bf tmp_bf, pattern_bf;
    const char* tmp_path = vars_path(tmp_bf, "vars.tmp");
    if (lib_exists(tmp_path)) mem_remove(tmp_path);
    // What a save cut short by the end of the process leaves beside the files.
    const char* pattern = vars_path(pattern_bf, "vars.*.tmp");
    char* names[64];
    for (int n = 64, removed = 64; n == 64 && removed > 0;) {
        n = wild_find(pattern, names, 64, nullptr);
        removed = 0;
        for (int i = 0; i < n; i++) removed += mem_remove(names[i]) == 0;
        wild_free(names, n);
    }
}

int vars_load(int quiet) {
    path_bf main_bf, backup_bf;
    const char* main_path = vars_path(main_bf, "vars.dat");
    int32_t block[VARS_SLOTS];
    if (!quiet) imsg("vars_load() file-size=%d", static_cast<int>(lib_file_size(main_path)));
    // Read aside first, so a refused file leaves the block in memory as it was.
    if (read_copy(main_path, block, !quiet)) {
        memcpy(vars, block, sizeof vars);
        if (!quiet) vars_log(0);
        return 1;
    }
    if (quiet) return 0;

    const char* backup_path = vars_path(backup_bf, "vars.dat2");
    imsg("Trying backup vars file (%s) (%d)", backup_path, static_cast<int>(lib_file_size(backup_path)));
    // The backup is held to the same version and check value as the main file.
    if (read_copy(backup_path, block, true)) {
        memcpy(vars, block, sizeof vars);
        vars_log(1);
        return 1;
    }
    vars_defaults();
    vars_log(2);
    return 0;
}

void vars_defaults() { memset(vars, 0, sizeof vars); }

void vars_log(int source) {
    const char* head = source == 0   ? "Read the following persistent variable values:"
                       : source == 1 ? "Read the following backup persistent variable values:"
                                     : "Using the following default persistent variable values:";
    imsg("%s", head);
    imsg("local_hid=%d is_running=%d check_value=%d", vars[VAR_HOST_ID], vars[VAR_RUNNING], vars[VAR_CHECK]);
}
