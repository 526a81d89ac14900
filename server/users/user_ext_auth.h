// Account writes to the external authentication processes and the
// translations between the server's names and theirs: user names (an
// appended domain text, two characters written in place of '@' and '-') and user
// field names (a map from the settings, with the texts for true and false).
// Built from the settings at each load; the queue's name translation uses it.
#pragma once

struct pair;
struct uinfo;

void uinfo_ext_auth_fields_init(); // reads authent_translate_values, _fields, authent_write_fields; 1
void uinfo_ext_auth_fields_free(); // frees them
// auth_groups.txt: pairs an authentication process returns that stand for
// others. Each reading replaces the entries held; the later line wins.
void user_auth_translate_init();   // reads auth_groups.txt, when there is one
void user_auth_translate_free();   // frees every entry (shutdown)
// The pairs that stand for name=value (caught 1, the list may be empty), or null with caught 0.
const pair* user_auth_translate_find(const char* name, const char* value, int* caught);

// The user field name mapped to a process name, or the name itself.
const char* uinfo_ext_auth_translate_ext_name(const char* name);
// The process name mapped to a user field name, or the name itself.
const char* uinfo_ext_auth_translate_kestrum_name(const char* name);
// The texts that stand for a flag that is on and off on the process's side.
const char* uinfo_ext_auth_true_text();
const char* uinfo_ext_auth_false_text();
// A user name put into the processes' form (to_process 1) or taken back (0);
// out holds at least 5000 bytes. Returns out.
char* ext_auth_translate_name(const char* name, char* out, int to_process);
// Before a save: sends a "set" line when a write field or the password
// changed (prev null for a new account). 1 when a line was handed over.
int uinfo_save_to_external_process(const uinfo* prev, uinfo* rec);
// Applies the name="value" pairs a process returned with an accepted login
// (after the translations of auth_groups.txt) to the user's fields, and saves
// the record when something changed, then carries out the pairs that name
// friends ("friends", "friends_clear_and_set"), discussion groups ("groups")
// and user groups ("ugroups", "ugroups_set" also renewing). The
// host and user ids, the password and fields no one may change are never set.
// At most 100 pairs; a pair that is not well formed ends the list. Returns u.
uinfo* user_parse_authent_values(uinfo* u, const char* text);
