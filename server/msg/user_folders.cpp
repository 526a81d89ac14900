/*
 * Keeps a user's folder names as text: a first line with count and time, then one name per line in
 * slot order. Adding and deleting change the list of the login record in memory first, then
 * rewrite the whole file, and undo the change when that write fails. Reading builds a separate
 * list and needs no login.
 */
#include "user_folders.h"
#include "dfile.h"
#include "dlib.h"
#include "dmalloc.h"
#include "emsg.h"
#include "lib.h"
#include "lib_file.h"
#include "mfile.h"
#include "safe.h"
#include "timer.h"
#include "user_login.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int LINE_MAX_CHARS = 4999;
constexpr const char* FILE_NAME = "folder_names.txt";

} // namespace

user_folder_names* user_folder_names_read(int uid) {
    char path[5000];
    file_user_dir_file(uid, FILE_NAME, path);
    tmsg("user_folder_names_read(%d,%s)", uid, path);
    // The block comes zeroed from d_malloc, so a missing file leaves count 0 and names null.
    auto* list = static_cast<user_folder_names*>(d_malloc(sizeof(user_folder_names)));
    char* data = nullptr;
    int64_t length = 0;
    if (lib_file_read(path, &data, &length) && data) {
        char line[LINE_MAX_CHARS + 1];
        int at = 0;
        // The blank splits the first line: "3 1700" gives count 3, as atoi stops at the blank, and
        // time 1700.
        const char* blank = get_line(data, &at, line, sizeof line) ? strchr(line, ' ') : nullptr;
        if (blank) {
            int count = atoi(line);
            list->time = atoi(blank + 1);
            if (count > USER_FOLDER_MAX) {
                tmsg("user_folder_names_read.x(%d)=%d", uid, count);
                count = USER_FOLDER_MAX;
            }
            // A negative count from a damaged file means no slots.
            if (count > 0) {
                // Exactly the slots in use: every logged-in user holds his list.
                list->names = static_cast<char**>(d_malloc(static_cast<int64_t>(count) * sizeof(char*)));
                list->count = count;
            }
            // Names the file lacks become empty slots: a count of 3 followed by two lines leaves
            // slot 2 as "".
            for (int i = 0; i < list->count; i++)
                list->names[i] = d_strdup(get_line(data, &at, line, sizeof line) ? line : "");
        }
    }
    if (data) d_free(data);
    tmsg("user_folder_names_read(%d)=%d", uid, list->count);
    return list;
}

user_folder_names* user_folder_names_get(int uid) {
    loggedin* r = loggedin_user_find(host_id(), uid);
    return r ? r->folder_names : nullptr;
}

int user_folder_names_add(int uid, const char* name) {
    char n[USER_FOLDER_NAME_MAX + 1];
    ncpy(n, name, USER_FOLDER_NAME_MAX);
    // A name is one line of the file; a line break inside it would shift the later slots at the
    // next read.
    n[strcspn(n, "\r\n")] = 0;
    // An empty name would stand for a deleted folder, not a new one.
    if (!*n) return -1;
    user_folder_names* list = user_folder_names_get(uid);
    if (!list) return -1;
    int slot = -1;
    // The whole list is searched before an empty slot is taken, as the name may stand further on:
    // with "", "Work", adding "Work" returns 1 and adding "Home" takes 0.
    for (int i = 0; i < list->count; i++) {
        if (!strcmp(list->names[i], n)) return i;
        if (slot < 0 && !*list->names[i]) slot = i;
    }
    const bool appended = slot < 0;
    if (appended) {
        if (list->count >= USER_FOLDER_MAX) return -1;
        const int64_t size = static_cast<int64_t>(list->count + 1) * sizeof(char*);
        list->names = static_cast<char**>(list->names ? d_realloc(list->names, size) : d_malloc(size));
        slot = list->count++;
    } else {
        d_free(list->names[slot]);
    }
    list->names[slot] = d_strdup(n);
    const int was_time = list->time;
    list->time = static_cast<int>(time_now());
    if (user_folder_names_write(uid, list)) return slot;
    // Not stored: the list stays as the file has it.
    d_free(list->names[slot]);
    // The grown array keeps its size; only the count drops, which puts the freed pointer out of
    // reach.
    if (appended) list->count--;
    else list->names[slot] = d_strdup("");
    list->time = was_time;
    return -1;
}

int user_folder_name_delete(int uid, int slot) {
    user_folder_names* list = user_folder_names_get(uid);
    if (!list) return 0;
    if (slot < 0 || slot >= list->count) return user_folder_names_write(uid, list);
    // The old string is kept until the write succeeds, so that it can be put back.
    char* was = list->names[slot];
    list->names[slot] = d_strdup("");
    if (!user_folder_names_write(uid, list)) {
        // Not stored: the folder keeps its name.
        d_free(list->names[slot]);
        list->names[slot] = was;
        return 0;
    }
    d_free(was);
    return 1;
}

int user_folder_names_write(int uid, const user_folder_names* list) {
    char path[5000];
    file_user_dir_file(uid, FILE_NAME, path);
    lib_file_new out(path);
    MFILE* h = out.handle();
    bool ok = h && mem_fprintf(h, "%d %d\n", list->count, list->time) >= 0;
    for (int i = 0; ok && i < list->count; i++) ok = mem_fprintf(h, "%s\n", list->names[i] ? list->names[i] : "") >= 0;
    // Commit is reached only after each line was written, so a partial list does not replace the
    // file.
    if (!ok || !out.commit()) {
        emsg("Cannot write (%s)\n", path);
        return 0;
    }
    return 1;
}

void user_folder_names_free(user_folder_names* list) {
    if (!list) return;
    for (int i = 0; i < list->count; i++)
        if (list->names[i]) d_free(list->names[i]);
    if (list->names) d_free(list->names);
    d_free(list);
}
