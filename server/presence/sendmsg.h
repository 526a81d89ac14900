// The listen push: when the server is busy, a desktop client that can take
// incoming connections listens on a port of its own and the server connects
// to it for each event instead of holding an update request open for it.
//
// Whether a client may listen is decided at login and at each updates
// request: the server first checks that it can reach the port (body
// "ks_client_check <ctok>", answer "+OK"), and only then records where the
// client listens. A push ("ctok <ctok>" CR LF, then the push blocks) counts
// as taken when the client answers "+OK " with the session token of the
// login it belongs to; any other outcome stops pushes to that client
// (listen_port -1) until it registers again, and it is then served by held
// update requests.
#pragma once

#include <cstdint>

struct chan;
struct loggedin;

// The port the form offers: "lport" (plain) or "slport" (SSL, wins when
// present). 1 when the port is above 0.
int sendmsg_form_find_lport(int* lport, int* ssl);
// The SSL listener's certificate the form introduces: "slcert", the SHA-256
// of its DER form in hex, lower-cased into pin (65 bytes); "" when absent or
// not such a digest. The server then connects to that listener only when it
// shows this very certificate, which a self-signed one cannot pass otherwise.
const char* sendmsg_form_pin(char* pin);
// 1 when enough channels are in use (client_listen_threshold) for clients to be asked to listen.
int sendmsg_allow_listen_login();
// Parks the request on c and starts the reachability check of the client's
// port at the channel's remote address, which must be one of the blank-
// separated ips. reconnect 0: the check belongs to a login, 1: to an updates
// request. 1 when started; 0 when listening is not possible (the caller goes
// on without it).
int sendmsg_login(chan* c, int uid, int restore, int port, int ssl, const char* pin, const char* ips, int ctok,
                  int reconnect);
// Ends of a check (the shape of a parked request's continuation: ok, uid, an
// ignored flag, the check body, the client's reply). 1.
int sendmsg_login_cb(int ok, int uid, int unused, const char* name, const char* reply);
int sendmsg_reconnect_cb(int ok, int uid, int unused, const char* name, const char* reply);
// Records the channel's remote address, the port, SSL flag, certificate pin
// (null or "" for none) and ctok as where the login listens. 1.
int sendmsg_record(loggedin* r, chan* c, int port, int ssl, const char* pin, int ctok);
// 1 when the login listens on port/ssl with that pin and ctok at one of the blank-separated ips.
int sendmsg_match(const loggedin* r, int port, int ssl, const char* pin, int ctok, const char* ips);
// Pushes text (client push blocks) to the local user's listening client.
// 1 when a push was started; 0 when the user is not logged in or does not listen.
int sendmsg_user(int uid, const char* text);
// End of a push: a failed push, or one taken by another login than the
// current one, stops pushes to the user. Returns uid.
int sendmsg_user_cb(int uid, uint64_t token, int ok, int status, const char* reply);
