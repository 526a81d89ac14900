// Federation of servers: the links between a master and its slaves. The
// transport and the login are in slave_link.h, the master's slave table in
// slaves.h. Group synchronisation and remote user searches over the link are
// not built yet: their records are logged as not handled.
#pragma once

#include "slaves.h"

struct chan;

void slave_recheck_ini_vals();  // follows a change of the master setting
void slave_idle();              // a slave keeps its link to the master (every second)

struct uinfo;
chan* get_master_chan();                  // the link to the master once logged in, or null
void slave_send_user_details(const uinfo* u); // a local user's details to the master

void master_read(chan* c); // a complete record from a slave on c
void slave_read(chan* c);  // a complete answer from the master on c (kind "to master")

int slave_send_data(chan* c, const char* kind, const char* data); // one record of that kind over c; 1 when queued
void slave_tellusabout(int hid, int uid, int add); // slave: "user_updates" for a user to the master
void master_usertoslave(int slave_hid, int hid, int uid, int state, int online_ago, const char* message);
void slave_usertomaster(int hid, int uid, int state, int online_ago, const char* message);

// What a slave sends once logged in: its unconfirmed users, their states,
// its interest in remote users, and (a placeholder that sends nothing until
// the group synchronisation is built) its world-wide groups.
void slave_send_all_unregistered_user_changes();
void slave_send_all_user_states();
void slave_send_all_user_requests();
void slave_send_groups();

// Group records told to the other servers. Until the group synchronisation
// is built nothing is told, no host owns worldwide groups and the limit is
// the one of a server on its own.
struct gdat;
void send_group(const gdat* g);        // the whole record
void send_group_update(const gdat* g); // its counters only
// A record to the logged-in slave hid; 0 when that slave is not connected.
int master_tellslave(int hid, const char* cmd, const char* text);
int get_groups_used_by(int hid);       // worldwide groups that host owns
int get_max_groups_for(int hid);       // worldwide groups it may own
// Seconds since the group's last article (at least 1); 0 without a last-post time.
int slave_encode_last_post(const gdat* g);
int slave_isloggedin();                // a slave logged in to its master
// Test hook: called with each told record, whole set for send_group; null for none.
void send_group_set_hook(void (*hook)(const gdat* g, int whole));
