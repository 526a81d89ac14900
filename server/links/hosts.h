// The table of remote hosts (hosts.dat), the queued commands for them, the
// cache of users of other servers and the check that a host command comes
// from the host it names.
#pragma once

#include <cstdint>

struct uinfo;

// One remote host. The table is a list; records read or added go to the
// front, so a file written from it holds the lines in reverse order.
// Text fields are owned copies without blanks, tabs or line ends.
struct host {
    int hid;
    char* name;     // host name as configured for that server
    char* ip;       // address to connect to
    int port;       // plain web port
    char* program;  // request path of its server program
    char* match_ip; // further addresses it may send from (lib_match list), "" when none
    host* next;
};

extern host* hosts;

// Table maintenance.
int hosts_load(); // 1 when hosts.dat gave at least one record (then it replaces the table)
int hosts_save(); // writes the table to hosts.dat; 1 on success
// Sets the record of hid (in place when it exists, else at the front); with
// save set, the result is that of hosts_save. 0 for a field that the file
// cannot hold (empty name, address or program; a blank or line end anywhere).
int hosts_set(int hid, const char* name, const char* ip, int port, const char* program, const char* match_ip,
              int save);
// The same on the list at *list; save writes the global table.
int hosts_set2(host** list, int hid, const char* name, const char* ip, int port, const char* program,
               const char* match_ip, int save);
int hosts_delete_all(); // removes hosts.dat, then empties the table; 0 (table kept) when the removal fails
void hosts_free();      // frees the table
void hosts_show();      // the table to the debug log
host* hosts_find(host* list, int hid);
int hosts_exists(int hid); // this server's id or one in the table

// Look-ups by host id. Text results live in a buffer of each operation
// (4999 characters) until its next call; an unknown id gives "".
const char* hosts_name(const host* h); // shown name: the address with remote_use_ip, else the name
const char* hosts_getname(int hid);      // local: the domain setting
const char* hosts_getip(int hid);
const char* hosts_getname_port(int hid); // "name:port"
const char* hosts_get_info(int hid);     // hosts_getname_port with visual_debug, else hosts_getname
const char* hosts_get_match_ip(int hid);
const char* hosts_domain(int hid);       // local: the domain setting; else the address (not copied)
const char* hosts_get_data(int hid);     // "id:name:port:program"
const char* hosts_get(int hid);          // root URL with program; local: the program path
const char* hosts_get_full(int hid);     // as hosts_get, local: hosts_get_local_full
// Host id of the host part of a full user name, -1 when none.
int host_find_name(const char* text);

// Links to this server.
const char* hosts_get_local();
const char* hosts_get_local_full_append(const char* path);
const char* hosts_get_local_full();
// Root URL of a host into bf (5000 bytes); returns bf.
char* hosts_ref(char* bf, int ssl, const char* hostname, int port);
char* hosts_self_ref(char* bf, int ssl);

// The queues of commands for other hosts (host_queue.h).
void hosts_must_tell_init(); // prepares the command queues
void hosts_must_tell_free(); // saves and frees them
void hosts_must_tell_retry(); // retries every queued command (every 5 minutes)
void hosts_reload_from_slaves(); // starts the batch lookup of the host table
void hosts_check_reload(); // takes the results of a finished batch lookup (every 10 s)
void hosts_begin_dns_lookup(); // the start step of the rebuild
// Builds the table from the slave table, the lookup results and hosts.dat;
// writes hosts.dat when it changed. 1 when it changed.
int hosts_update_from_slaves_now();

// Users of other servers whose session their home server confirmed, by
// (host id, user id) with the session's token number.
// The copy for that session, its last use now; null when none is cached.
uinfo* remote_user_get(int hid, int uid, uint64_t token);
// The cached copy for (hid, uid) whatever its token; its last use stays.
uinfo* remote_user_get2(int hid, int uid);
// Keeps a copy of u for (hid, uid) with this token, in place of an older one
// (the cached record keeps its address, so channels holding it stay valid).
uinfo* remote_user_set(int hid, int uid, const uinfo* u, uint64_t token);
void remote_user_free();    // frees the cache
void remote_users_expire(); // drops users unused for half of relogin_expire (every 60 s)

// 1 when the connection on sock may speak for host hid; else 0 with the
// reason in why (5000 bytes).
int host_from_ip_ok(int hid, int sock, char* why);
// 1 when a host of the table is at the address text (its address, or its
// further addresses admit it); names are not looked up.
int hosts_at_address(const char* ip);
