// Session checks: tying a request to a user by its session token (with the
// address and cookie confirmations), by a name and password sent with it, or
// by the token of another server's session, which that server confirms once.
// Also the answer to another server's check of one of our sessions, the
// entry of host commands from other servers, and a small query-text reader.
//
// Token text: "hid_uid_n" in decimal, maybe followed by more (a browser's
// time suffix); each number is read up to the first non-digit. Token numbers
// are never written to a log.
#pragma once

#include <cstdint>

struct chan;
struct loggedin;

// The host and user id of the token the last local check read (0 when it
// failed before the user id): the relogin page tells from them whether that
// user is logged in under another token.
extern int bad_hid;
extern int bad_uid;

// 1 logged in on this host (request context set), 2 answered already, else 0
// (also while the request waits for a password check).
int cmd_isloggedin(chan* c);
// Completion of a password sent with the request (auth_user, auth_pass): runs
// the command as that user, or answers the refusal. 1.
int cmd_isloggedin_cb(int ok, int chan_id, int send, const char* name, const char* message);
// The session of that token; a stored one is brought back. Null when none.
loggedin* cmd_user_find_loggedin(chan* c, int hid, int uid, uint64_t token);
// 0 no token of another host, 1 its user is the request's, 2 the home server is asked.
int cmd_remote_isloggedin(chan* c);
// Asks host hid whether (uid, token) is one of its sessions; the request of c waits.
void remote_user_lookup(chan* c, int hid, int uid, uint64_t token);
int remote_user_lookup_cb(int ok, int tag, int send, const char* saved, const char* answer);
// Host command user_lookup: "1 <user line>" or "0 <reason>" into the reply.
void cmd_remote_user_lookup();
// Asks the current remote user's home server again; 1 when asked, else 0.
int cmd_remote_user_refetch_details();
// The login name of a live session's token on this host, else "".
const char* cmd_user_from_token(const char* token);
void cmd_token_user(); // command cmd_token_user (administrators)
void cmd_host(chan* c); // command host_cmd: a host command from another server
// The command word of the request's form and its fields, for host hid whose
// address has been checked.
void cmd_host_word(chan* c, int hid);

// The value of name in a query text (a=1&b=2), decoded; "" when absent.
// Lives until the next call.
const char* val_find(const char* query, const char* name);
int val_findi(const char* query, const char* name);
