// The table of remote hosts, the queued commands for them and the cache of
// users of other servers. Until the federation is built the table is empty.
#pragma once

void hosts_load(); // reads the host table
void hosts_free(); // frees it
void hosts_must_tell_init(); // prepares the command queues
void hosts_must_tell_free(); // saves and frees them
void hosts_must_tell_retry(); // retries every queued command (every 5 minutes)
void hosts_reload_from_slaves(); // starts the batch lookup of the host table
void hosts_check_reload(); // takes the results of a finished batch lookup (every 10 s)
void remote_user_free(); // frees the cache of remote users
void remote_users_expire(); // frees cached remote users not used for long (every 60 s)

#include <cstdint>

struct uinfo;

// Users of other servers whose session their home server confirmed, by
// (host id, user id) with the session's token number. Until the federation
// is built the cache keeps each entry until shutdown.
// The copy for that session, its last use now; null when none is cached.
uinfo* remote_user_get(int hid, int uid, uint64_t token);
// Keeps a copy of u for (hid, uid) with this token, in place of an older one
// (the cached record keeps its address, so channels holding it stay valid).
uinfo* remote_user_set(int hid, int uid, const uinfo* u, uint64_t token);

// 1 when the connection on sock comes from host hid; else 0 with the reason
// in why (5000 bytes). With no host table yet every host is refused.
int host_from_ip_ok(int hid, int sock, char* why);
