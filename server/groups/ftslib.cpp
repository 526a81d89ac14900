#include "ftslib.h"

#include "mfile.h"

#include <sys/stat.h>
#include <unistd.h>

void fts_main_init(const char*, int, const char* (*)(int group), int (*)(const char* name),
                   void (*)(void (*fn)(int group, const char* name)), int (*)(int group, int num),
                   const char* (*)(int n), int (*)()) {}

void fts_main_free() {}

void fts_add_queue_do(int) {}

int fts_add_queue(int, int, const char*) { return 1; }

void fts_background() {}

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
