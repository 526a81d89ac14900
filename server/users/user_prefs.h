// User preferences: the table of numbered preferences (the numbers are shared
// with the desktop client and the info.dat files, so they never change), one
// user's set loaded at a time with a cache of recently used users, the
// server's defaults (the preferences of user -4), and their outward faces:
// the client's preference lines, page values and help texts.
//
// Passwords held in preferences (icq_password, the passwords inside
// jabber_gateways and check_email_1..5) are scrambled in info.dat and never
// leave the server: pages, client lines and log lines carry the placeholder,
// and a placeholder sent back keeps the stored password.
#pragma once

constexpr int MAX_PREFS = 320; // value slots per user; the table holds at most MAX_PREFS - 1 rows
constexpr int USER_PREFS_DEFAULTS_UID = -4;
constexpr int USER_PREF_CACHE_MAX = 1000;
// What a stored password shows as.
constexpr const char* USER_PREF_SECRET_SHOWN = "********";

enum user_pref_type_code { PREF_ONOFF = 0, PREF_NUMBER = 1, PREF_TEXT = 2, PREF_INTERNAL = 3 };

// where: 0 both, 1 desktop client, 2 web; 3, 4 and 5 as 1, 2 and 0 but left
// off the users' help pages.
struct user_pref_row {
    const char* name;
    const char* def; // built-in default
    int where;
    int type;
    const char* help;
};
// The table, ended by a row with a null name.
extern const user_pref_row user_prefs[];

// Table queries.
int user_prefs_count();
const char* user_pref_name(int n);          // "" outside the table
int user_pref_type(int n);                  // 0 outside the table
int user_pref_where(int n);                 // 0 outside the table
int user_pref_name_index(const char* name); // -1 when no such name
int user_pref_cap(int n);                   // longest value kept
int user_pref_web_only(int n);              // where-code 2 or 4
int user_pref_is_true(const char* value);   // begins with "1" or is "true" in any case
void user_pref_for_each(void (*fn)(const char* name, int type));
// Calls fn with name, help text, type and built-in default of each preference that has a help text.
void user_for_each_pref(void (*fn)(const char* name, const char* help, int type, const char* def));

// The loaded set: one user's values.
void user_prefs_get(int uid);  // makes that user's set the loaded one
int user_prefs_save(int uid);  // writes the loaded set as that user's info.dat; 1, or 0 with the old file kept
int user_prefs_loaded_uid();   // 0 when none is loaded
void user_prefs_free();
void user_prefs_free_full();
void user_prefs_mem_check();
void user_prefs_defaults(int from_builtin, int keep_ugroups);
void user_prefs_restore_defaults();
int user_pref_set_num(int n, const char* value); // 1 when changed
int user_pref_set(const char* name, const char* value);
const char* user_pref_get_num(int n);
const char* user_pref_get(const char* name);
int user_pref_true(const char* name);
// A value as it may leave the server: passwords inside it replaced by the placeholder
// (a secret's shown form lives until the next call).
const char* user_pref_shown(int n, const char* value);

// By user (each first loads that user's set).
const char* user_value_get(int uid, const char* name);
int user_value_true(int uid, const char* name);
int user_value_set(int uid, const char* name, const char* value); // saves at once
const char* user_value_get_default(const char* name);

// Start-up, reload, shutdown and the cache.
void user_prefs_init_defaults(); // rewrites prefs.txt and reloads the defaults
void user_prefs_free_defaults();
void user_pref_cache_clear(); // empties the preference cache
void user_pref_cache_clear_one(int uid);
int pref_cache_fetch(int uid); // copies a cached set into the loaded one; 0 when not cached
void pref_cache_set(int uid);  // keeps the loaded set in the cache
int pref_cache_size();

// Client lines, pages and help.
void user_hprintf_prefs(int uid, int client_version);
void user_tpl_set_prefs2(int uid);
void user_default_prefs_cb();
void user_default_prefs_cb2(int group);
void user_prefs_help_tpl_cb(int which);
const char* user_pref_help(const char* name, int title);
const char* user_get_pref_value(const char* name);         // the request's user
const char* user_get_default_pref_value(const char* name); // the server's default
int user_get_friend_prefs(int uid, int* online, int* offline);
int user_set_friend_prefs(int uid, int online, int offline);
int user_message_page_size(int uid);
// Writes cl/pref_nums.c below the current folder for the client build; 1, or 0 when it cannot be written.
int user_prefs_build_client_file();
