/*
 * The bodies are empty, so these calls touch no file and no memory.
 */
#include "user_prefs.h"

void user_prefs_init_defaults() {}

void user_pref_cache_clear() {}

void user_prefs_free_full() {}
