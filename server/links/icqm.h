// The ICQ gateway. Until it is built the gateway is off.
#pragma once

void icqm_init(); // starts the gateway when enabled
void icqm_init_test(); // test hook at the end of start-up
void icqm_ini_loaded(); // re-evaluates whether the gateway is on
void icqm_free_all(); // frees its users and shuts it down
void icqm_every_second(); // the gateway's one-second work
void icqm_lookup_cache_clear(); // empties the cache of looked-up users (daily)
void icqm_user_prefs_changed(int uid); // a local user's preferences were saved; until the gateway is built, nothing
void icqm_user_set_state(int uid, int state); // a local user's new state; until the gateway is built, nothing
void icqm_user_friends_changed(int uid); // the user's friends list changed; until the gateway is built, nothing
int icq_enabled(); // the ICQ gateway is on for users; until the gateway is built, 0
// The ICQ number of an address "number@icq", 0 for another form or with ICQ off (as until built).
int icqm_num_from_email(const char* address);
// The state of an ICQ contact of the user; 5 (unknown) without an ICQ session, as until built.
int icqm_get_state(int uid, int icq_num);
