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
