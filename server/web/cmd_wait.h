// Parked requests: a request that waits for another server or for an outside
// password check is parked on its channel, the request driver sends nothing
// for it, and it is resumed later from the wait loop (its answer, an
// immediate failure or its deadline), once: the request is decoded again, its
// context and page values restored, the command's continuation writes the
// reply and the reply is sent.
//
// Every parking gets a fresh wait number (kept in the channel's
// web_request_id, which the idle pass gives back at the deadline); an answer
// must carry it, so a late answer for an earlier wait of the same channel
// never completes the request parked there now.
#pragma once

#include "chan.h"

// Continuation of a host or master command: ok 1 when the other server
// answered (answer is its reply body), else 0 with the failure text; send 1
// when the reply is to be sent from the resumption, 0 when the failure was
// found at once and the request driver sends it. saved is the text kept with
// the parking. Non-zero: send the reply now.
typedef int (*wait_result_fn)(int ok, int tag, int send, const char* saved, const char* answer);

// What a request waits for; it chooses the deadline.
enum wait_kind {
    WAIT_REMOTE = 0, // another server: remote_server_timeout
    WAIT_AUTH = 1,   // an outside password check: the check's own auth_pop_timeout comes first;
                     // its answer may be the password and is never logged
};

// Parks the request of c: saved (owned from now on, may be null) is kept until
// the resumption, cb continues it, redo rebuilds the page values and sends
// from the resumption even for an immediate answer. Returns the wait number,
// which the answer (wait_command_results, a password check's wait_id) must
// carry. A finish callback set in c->wait_finish_cb after this call takes
// the place of decoding and sending on resumption.
int cmd_wait_park(chan* c, int kind, char* saved, chan_wait_cb cb, int redo);
// The same with a continuation of the host-command shape: fn gets (ok, tag, send, saved, answer).
int cmd_wait_park_result(chan* c, int kind, int tag, char* saved, wait_result_fn fn, int redo);
// The wait number the request parked on c awaits; 0 when it is not parked.
int cmd_wait_number(const chan* c);

// Parks c and sends the host command word with form (name=value&...) to host hid.
// Returns the wait number.
int host_wait_command(chan* c, int tag, int hid, const char* word, const char* form, wait_result_fn cb, int redo);
// The same with a multipart body of len bytes between boundary lines.
int host_wait_mime_command(chan* c, int tag, int hid, const char* word, const char* boundary, const char* body,
                           int len, wait_result_fn cb, int redo);
// Parks c and sends the command word with text (owned from now on) to the master server.
int master_wait_command(chan* c, int tag, const char* word, char* text, wait_result_fn cb, int redo);
// Completion of a host command: resumes the request; returns chan_id.
int host_wait_command_cb(int chan_id, int wait_no, int ok, int send, const char* answer);

// Restores the request context and the standard page values of a resumed request.
void chan_vars_reset(chan* c);
// Restores its reply settings: current channel, content type, action, client flags.
void cmd_setstuff(chan* c);

// Forgets every parking record (shutdown; tests).
void cmd_wait_free();
