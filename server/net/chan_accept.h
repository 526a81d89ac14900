// Accepting connections on a listener of a line protocol (news, mail):
// refusals that go out before a connection record exists, and the channel
// of an accepted socket.
#pragma once

#include <cstdint>

struct chan;

// The line and CR LF written straight to the socket, then a graceful close.
void chan_refuse(int s, const char* line);
// Takes every waiting connection of listener l, handing each socket to
// accepted with the listener's port; one that could not be placed gets
// too_many.
void chan_accept_each(chan* l, const char* too_many, void (*accepted)(int port, int s));
// A new channel for the accepted socket, admitted under max_chans_per_ip and
// counted; null after refusing with too_many (kind names the service in the log).
chan* chan_admit(int s, const char* too_many, const char* kind);

// Makes c the dialogue of a line protocol: its kind and callbacks, the
// channel layer's writer, and kept open when its queue drains.
void chan_set_dialogue(chan* c, int type, chan* (*read)(chan* c), chan* (*close)(chan* c));

// Fairness on a listener with a table of its own, as the web port has it.
// Whether an accepted connection that has not yet said its first command
// (head_seen unset) is past the first-request deadline, socket_head_expire.
int chan_first_overdue(const chan* c, int64_t now);
// Whether a and b hold shares of the same counted address (max_chans_per_ip).
int chan_same_share(const chan* a, const chan* b);
// Closes c at once, nothing flushed, and runs its close callback; counted
// as kind (chan_fair_kind) for the statistics line.
void chan_fair_close(chan* c, int kind);
