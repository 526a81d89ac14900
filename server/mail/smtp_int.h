// The SMTP listener's connection records, shared with the mail routing.
#pragma once

#include "smtp.h"

#include <cstdint>
#include <utility>
#include <vector>

struct MFILE;

constexpr int SMTP_MAX_CLIENTS = 11;
constexpr int SMTP_TEXT_MAX = 199;

enum smtp_state { SMTP_FREE = 0, SMTP_HELO = 1, SMTP_COMMAND = 2, SMTP_DATA = 3 };

struct smtp_client {
    chan* c;
    int state;
    int hid, gid, uid, ugid; // the one recipient; 0 none
    int unsub_body, unsub_subject, in_body, body_lines, mod_line;
    int too_large;
    int parked; // the message waits for its sync: later lines wait for its answer
    int64_t bytes;
    MFILE* file;
    char helo[SMTP_TEXT_MAX + 1];
    char from[SMTP_TEXT_MAX + 1];
    char to[SMTP_TEXT_MAX + 1];
};

smtp_client* smtp_client_of(chan* c); // null when c is no open SMTP connection
// Gives an accepted channel a slot (the oldest silent connection's when all
// are taken) and its callbacks; null when every slot holds a relay that
// greeted. The caller links the channel and sends the greeting.
smtp_client* smtp_open(chan* c);
// One received line of the dialogue (CR LF cut); 0 when the connection ends
// and no later line may be read.
int smtp_read_line(chan* c, char* line);
int smtp_slot_of(const smtp_client* in);

// Routes the complete message of the connection; 1 delivered or handled, 0
// with err (5000 bytes) and *temp (1: the sender may try again).
int smtp_post(chan* c, int* temp, char* err);
// The messages (user id, message id) that the last smtp_post stored for
// users: taken back by the listener should another copy's sync fail.
const std::vector<std::pair<int, int>>& smtp_copies_made();
