// User preferences: the numbered preference table, its cache and the default
// preferences. Until preferences are built there are none to cache.
#pragma once

void user_prefs_init_defaults(); // rewrites prefs.txt and reloads the defaults
void user_pref_cache_clear(); // empties the preference cache
void user_prefs_free_full(); // frees every preference and its pool
