// The ICQ gateway: users' ICQ accounts, their contacts' states and messages
// both ways. It is on with icq_enabled, jabber_gateways_enabled off, and both
// icq_server and icq_check.dat present at start-up.
#pragma once

struct umessage_parameters;

void icqm_init(); // starts the gateway when enabled
void icqm_init_test(); // test hook at the end of start-up
void icqm_ini_loaded(); // the switch is read at each call; starting takes a restart
void icqm_free_all(); // frees its users and shuts it down
void icqm_every_second(); // the gateway's one-second work
void icqm_lookup_cache_clear(); // empties the cache of looked-up users (daily)
void icqm_user_login(int uid);  // a user logged in: logs the ICQ account in when set up
void icqm_user_logout(int uid); // a user logged out: ends the ICQ session
void icqm_user_prefs_changed(int uid); // a local user's preferences were saved
void icqm_user_set_state(int uid, int state); // a local user's new state
void icqm_user_friends_changed(int uid); // the user's friends list changed
int icq_enabled(); // the ICQ gateway is on for users
// The ICQ number of an address "number@icq" (also "Name <number@icq>"), 0 for another form or with ICQ off.
int icqm_num_from_email(const char* address);
// The state of an ICQ contact of the user; 5 (unknown) without a gateway user or such a contact.
int icqm_get_state(int uid, int icq_num);
// Sends a user's message to an ICQ number: 1 sent, the result follows through
// cmd_send_icq_message_cb with chan_id and delivery_id; 0 failed at once with
// the reason in result (5000 bytes).
int icqm_send_message(int uid, int icq_num, const umessage_parameters* m, int chan_id, int delivery_id, char* result);
// The delivery's answer for a message sent to ICQ (ok 1 delivered, 0 not).
void cmd_send_icq_message_cb(int chan_id, int delivery_id, int ok, const char* text);
