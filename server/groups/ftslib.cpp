#include "ftslib.h"

void fts_main_init(const char*, int, const char* (*)(int group), int (*)(const char* name),
                   void (*)(void (*fn)(int group, const char* name)), int (*)(int group, int num),
                   const char* (*)(int n), int (*)()) {}

void fts_main_free() {}

void fts_add_queue_do(int) {}

void fts_background() {}
