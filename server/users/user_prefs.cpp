#include "user_prefs.h"

void user_prefs_init_defaults() {}

void user_pref_cache_clear() {}

void user_prefs_free_full() {}

const char* user_get_pref_value(const char*) { return ""; }

const char* user_get_default_pref_value(const char*) { return ""; }

void user_for_each_pref(void (*)(const char*, const char*, int, const char*)) {}

int user_value_true(int, const char*) { return 0; }

void user_hprintf_prefs(int) {}
