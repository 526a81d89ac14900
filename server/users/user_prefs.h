// User preferences: the numbered preference table, its cache and the default
// preferences. Until preferences are built there are none to cache.
#pragma once

void user_prefs_init_defaults(); // rewrites prefs.txt and reloads the defaults
void user_pref_cache_clear(); // empties the preference cache
void user_prefs_free_full(); // frees every preference and its pool

// Preference values for pages; until preferences are built they read empty.
const char* user_get_pref_value(const char* name);         // the request's user (else the defaults)
const char* user_get_default_pref_value(const char* name); // the server's default
// Calls fn with name, help text, type and built-in default of each preference that has a help text.
void user_for_each_pref(void (*fn)(const char* name, const char* help, int type, const char* def));
// 1 when the user's value reads true; until preferences are built it reads empty.
int user_value_true(int uid, const char* name);
// The current user's preference lines for a desktop client of that version; until preferences are built, none.
void user_hprintf_prefs(int client_version);
