// Preference commands: the preferences page and its save, the desktop
// client's name/value changes and reload, the friend-notice choices, and the
// administrator's default preferences (the preferences of user -4) with the
// push of chosen defaults to every local user.
//
// Form readers change the loaded preference set. With the guard on, a
// preference changes only when the form also has "is_" + prefix + name, so a
// page changes only what it showed.
#pragma once

#include <string>

struct chan;

void cmd_prefs(chan* c);
void cmd_save_prefs(chan* c);
void cmd_restore_default_prefs();
void cmd_set_prefs(chan* c);
void cmd_reload_prefs(chan* c);
void cmd_save_friend_prefs(chan* c);
void cmd_default_prefs_old();
void cmd_default_prefs();
void cmd_save_default_prefs_old();
void cmd_save_default_prefs();
// The administrator's settings save: every preference read under the prefix into the defaults.
void cmd_save_default_prefs_with_prefix(chan* c, const char* prefix);

// Form readers; each gives 1 when the loaded value changed.
int cmd_check_pref2(const char* name, const char* prefix, int guard); // "true" when present, else "false"
int cmd_check_pref(const char* name, int guard);
int cmd_int_pref2(const char* name, const char* prefix, int min, int max, int guard); // limited to min..max
int cmd_int_pref(const char* name, int min, int max, int guard);
int cmd_other_pref2(const char* name, const char* prefix, int guard); // the text as given
int cmd_other_pref(const char* name, int guard);
int cmd_save_pref_do(const char* name, int type); // under the current save prefix, guard on
void cmd_get_prefs_from_form(int uid);             // the web preferences form into the loaded set

// A number text limited to min..max (missing or not a number: min when min > 0, else 0).
long long cmd_pref_int_in(const char* text, long long min, long long max);
// A value from outside the preference forms (set_user_pref_, the client's
// pairs): 1 with the value to store in *out when preference n may be set
// that way (never an internal value; numbers held to the form's limits).
int cmd_pref_outside_value(int n, const char* value, std::string* out);
// 1 when the current request is a POST whose body carries the session token
// of its login, so that a link followed elsewhere cannot change preferences.
int cmd_prefs_request_trusted();
