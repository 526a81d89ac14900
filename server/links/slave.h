// Federation of servers: the links between a master and its slaves. The
// transport and the login are in slave_link.h, the master's slave table in
// slaves.h, the users over the link in slave_users.h; the world-wide groups
// are here.
#pragma once

#include "slaves.h"

#include <cstdint>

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
// its interest in remote users and its world-wide groups.
void slave_send_all_unregistered_user_changes();
void slave_send_all_user_states();
void slave_send_all_user_requests();
void slave_send_groups();

// Group records told to the other servers: a slave tells the master of the
// world-wide groups it owns, the master tells every other slave.
struct gdat;
void send_group(const gdat* g);        // the whole record
void send_group_update(const gdat* g); // its counters only
void slave_send_group(const gdat* g);
void master_send_group(const gdat* g);
void slave_send_group_update(const gdat* g);
void master_send_group_update(const gdat* g);
void send_group_updatec(chan* c, const gdat* g); // the counters record over c
void master_send_groups(chan* c);      // every world-wide group the slave on c does not own
// A record to the logged-in slave hid; 0 when that slave is not connected.
int master_tellslave(int hid, const char* cmd, const char* text);
int get_groups_used_by(int hid);       // worldwide groups that host owns
int get_max_groups_for(int hid);       // worldwide groups it may own
// Seconds since the group's last article (at least 1); 0 without a last-post time.
int slave_encode_last_post(const gdat* g);
int32_t slave_decode_last_post(int age); // the time back from such an age; 0 stays 0
// One group as a text line ("field:" each, ended by CR LF), in a static
// buffer the next call overwrites; and back: 1 when the record is valid
// (host and group id set, a title).
const char* slave_encode_group(const gdat* g);
int slave_decode_group(const char* line, gdat* g);
int slave_isloggedin();                // a slave logged in to its master
// Test hook: called with each told record, whole set for send_group; null for
// none. While it is set it takes the place of the telling.
void send_group_set_hook(void (*hook)(const gdat* g, int whole));

// Group records received; len is the record's data length. A text list's
// filter names the only host whose groups it may carry (0: any).
void toslave_group_details2(const char* data, int len, int filter);
void tomaster_group_details2(chan* c, const char* data, int len);
void tomaster_group_details(chan* c, int len); // binary: refused
void toslave_group_details(int len);           // binary: refused
void tomaster_full_group_details(chan* c, const char* data, int len, int text);
void toslave_full_group_details(const char* data, int len, int text);
void toboth_group_update(chan* c, const char* data, int on_master);
void toslave_group_rejected(const char* data);
