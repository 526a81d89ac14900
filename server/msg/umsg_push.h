// Pushes of a stored message to the recipient's desktop client: over the
// client's own listening port, or as the answer on the update request it
// holds open, in the form that the client's version reads.
#pragma once

struct chan;
struct umsg;

// Push results.
constexpr int UMSG_PUSH_NONE = 0; // not logged in, or no client reached now
constexpr int UMSG_PUSH_OLD = 1;  // a waiting client of 0.4f or older: it shows the message as read
constexpr int UMSG_PUSH_SENT = 2; // a listening client, or a waiting client newer than 0.4f

// Pushes m to the client of local user (hid, uid), in his language and time
// offset; the push result.
int send_updates_messages(const umsg* m, int hid, int uid);
// Writes the block for the client version of the waiting channel c and sends
// it; 1 sent, 0 not.
int send_updates_messages_one(chan* c, const umsg* m);
