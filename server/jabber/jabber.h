// The Jabber gateway: server-to-server streams to gateways ("transports")
// and local users' accounts on them. What the rest of the server calls.
#pragma once

struct chan;
struct umessage_parameters;

void jabber_init(); // sets up the transports and loads their users
void jabber_ini_loaded(); // sets up the transports again
void jabber_delayed_message_free_all_and_deliver_now(); // delivers every held incoming message now
void jabber_free_all(); // frees the links and transport users
// The preferences page's block per transport.
void jabber_transports_tpl_cb(int uid);
// The transport fields of the preferences form as one jabber_gateways value
// for user uid (at most size - 1 characters): 1, or 0 when a field would have
// to be cut, with the reason in why (5000 bytes) and bf empty.
int jabber_parse_form_values(char* bf, int size, int uid, char* why);
void jabber_idle(); // the gateway's one-second work
void jabber_every_minute(); // resends the presence of all users when due
void jabber_chan_free(chan* c); // frees the channel's Jabber stream record
void jabber_user_login(int uid);  // applies the user's gateway preference
void jabber_user_logout(int uid); // logged only: the accounts follow the user's state
void jabber_user_prefs_changed(int uid); // a local user's preferences were saved
void jabber_user_state_set(int uid, int state); // a local user's new state
void jabber_user_friends_changed(int uid); // the user's friends list changed
// The transport list in the desktop client's line form into bf (size bytes). Returns bf.
char* jabber_default_transports_client_info(char* bf, int size);
// The state of a gateway contact of the user; 5 (unknown) when none or while the gateway is off.
int jabber_get_state(int uid, const char* address);
// 1 when the recipient's address has the suffix of one of the user's gateway accounts or of a gateway.
int jabber_is_jabber_user(int uid, const char* recipient);
// Sends the message to the gateway address: 1 handed to the queue, else 0;
// the text for the sender in result (5000 bytes) either way.
int jabber_send_message(int uid, const char* recipient, const umessage_parameters* m, char* result);
