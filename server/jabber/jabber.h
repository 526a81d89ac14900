// The Jabber gateway: transports, server links and delayed messages. Until
// it is built the gateway is off and no channel carries a Jabber stream.
#pragma once

struct chan;

void jabber_init(); // sets up the transports and loads their users
void jabber_ini_loaded(); // sets up the transports again
void jabber_delayed_message_free_all_and_deliver_now(); // delivers every delayed message now
void jabber_free_all(); // frees the links and transport users
// The preferences page's block per transport; until the gateway is built, none.
void jabber_transports_tpl_cb(int uid);
// The transport fields of the preferences form as one jabber_gateways value
// (at most size - 1 characters); until the gateway is built, empty.
void jabber_parse_form_values(char* bf, int size);
void jabber_idle(); // the gateway's one-second work
void jabber_every_minute(); // resends the presence of all users when due
void jabber_chan_free(chan* c); // frees the channel's Jabber stream record
void jabber_user_prefs_changed(int uid); // a local user's preferences were saved; until the gateway is built, nothing
void jabber_user_state_set(int uid, int state); // a local user's new state; until the gateway is built, nothing
void jabber_user_friends_changed(int uid); // the user's friends list changed; until the gateway is built, nothing
// The default transport list in the desktop client's line form into bf (size
// bytes); until the gateway is built, empty. Returns bf.
char* jabber_default_transports_client_info(char* bf, int size);
// The state of a Jabber contact of the user; 5 (unknown) while the gateway is off, as it is until built.
int jabber_get_state(int uid, const char* address);
