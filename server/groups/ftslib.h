// Full-text index library as the server uses it: opened in read mode at
// start-up, with the queue of articles to index. Until the index is built it
// is never opened and nothing is queued.
#pragma once

// Opens the index in the folder fts under path, keeping the callbacks.
void fts_main_init(const char* path, int isread, const char* (*group_name)(int group),
                   int (*group_gid)(const char* name),
                   void (*for_each_local)(void (*fn)(int group, const char* name)),
                   int (*item_is_valid)(int group, int num), const char* (*ini_lookup)(int n),
                   int (*main_is_exit)());
void fts_main_free(); // flushes and closes the index
void fts_add_queue_do(int closing); // hands the queue to the index writer (every second)
int fts_add_queue(int group, int num, const char* text); // placeholder until the index is built: 1
void fts_background(); // processes the queue and the writer's flush requests (every 10 s)

// Moves old to new without ever replacing a file: a hard link, then the old
// name removed. 0, or -1 when new exists or the link fails (old stays).
int safe_rename(const char* old_name, const char* new_name);
