// Federation of servers: the slave list of slaves.dat and the links between
// a master and its slaves. Until the federation is built no slave is known,
// no link is made, and every record a link brings is unknown and is logged.
#pragma once

struct chan;

void slaves_load();             // reads slaves.dat
int slaves_exist();             // 1 when slave servers are known
void slaves_check_max_groups(); // tells every slave its group limit
void slaves_free();             // frees the slave list
void slave_recheck_ini_vals();  // follows a change of the master setting
void slave_idle();              // a slave keeps its link to the master (every second)
void master_idle();             // a master updates its slaves (every second)

struct uinfo;
// Until the master link is built there is no channel to the master and
// details sent to it go nowhere.
chan* get_master_chan();                  // the link to the master, or null
void slave_send_user_details(const uinfo* u); // a local user's details to the master

void master_read(chan* c); // a complete record from a slave on c
void slave_read(chan* c);  // a complete answer from the master on c (kind "to master")

// Until the link is built nothing is sent: a send gives 0 and the messages
// are logged as going nowhere.
int slave_send_data(chan* c, const char* kind, const char* data); // one record of that kind over c; 1 when sent
void slave_tellusabout(int hid, int uid, int add); // slave: "user_updates" for a user to the master
void master_usertoslave(int slave_hid, int hid, int uid, int state, int online_ago, const char* message);
void slave_usertomaster(int hid, int uid, int state, int online_ago, const char* message);

// Group records told to the other servers. Until the federation is built
// this server has no peers: nothing is told, no host owns worldwide groups
// and the limit is the one of a server on its own.
struct gdat;
void send_group(const gdat* g);        // the whole record
void send_group_update(const gdat* g); // its counters only
void master_tellslave(int hid, const char* cmd, const char* text);
int get_groups_used_by(int hid);       // worldwide groups that host owns
int get_max_groups_for(int hid);       // worldwide groups it may own
// Seconds since the group's last article (at least 1); 0 without a last-post time.
int slave_encode_last_post(const gdat* g);
int slave_isloggedin();                // a slave logged in to its master
// Test hook: called with each told record, whole set for send_group; null for none.
void send_group_set_hook(void (*hook)(const gdat* g, int whole));
