#include "item.h"

#include "ini.h"

#include <cstdio>

void item_ini_loaded() {}

void item_close() {}

void idx_close() {}

void idx_cache_free_all() {}

void idx_cache_log(printf_fn pr) {
    pr("Group index cache: %d groups using %s memory for up to %s items\n", 0, "0 bytes", "0");
}

int item_fts_is_valid(int, int) { return 0; }

int item_fts_all_continue() { return 0; }

int item_get_auto_submit_values(int* a, int* b, int* c) {
    *a = *b = *c = 0;
    if (sscanf(ini_get(INI_submit_average_user_rating), "%d %d %d", a, b, c) != 3) return 0;
    return *a >= 1 && *b >= 1;
}

// Expiry and host-id change of articles come with article deletion.
int item_expire(int, int, int) { return 1; }

int item_change_hid(int, int, int, int, int) { return 1; }
