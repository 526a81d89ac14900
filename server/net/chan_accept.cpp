/*
 * Takes waiting sockets off a listener and turns each into a counted channel or turns it away with
 * one line of text. The accepted callback receives a bare socket, which chan_admit can make into a
 * channel. When chan_admit returns null it has already refused the socket, so the caller must not
 * use that socket again.
 */
#include "chan_accept.h"

#include "chan.h"
#include "emsg.h"
#include "ini.h"
#include "tcplib.h"

#include <cstring>
#include <string>

void chan_refuse(int s, const char* line) {
    const std::string l = std::string(line) + "\r\n";
    tcp_write(s, l.c_str(), static_cast<int>(l.size()));
    socket_soft_close(s);
}

void chan_accept_each(chan* l, const char* too_many, void (*accepted)(int port, int s)) {
    for (;;) {
        // Stays -1 when nothing is waiting, which tells an empty queue from a connection that
        // could not be placed. Both end the loop.
        int unplaced = -1;
        const int s = tcp_accept(l->socket, &unplaced);
        if (s < 0 && unplaced >= 0) {
            chan_refuse(unplaced, too_many);
            break;
        }
        if (s < 0) break;
        accepted(l->port, s);
    }
}

chan* chan_admit(int s, const char* too_many, const char* kind) {
    chan* c = chan_new(0);
    if (!c) {
        imsg("Rejecting %s connection - too many existing connections\n", kind);
        chan_refuse(s, too_many);
        return nullptr;
    }
    // The new record is given back before the refusal, so a peer over its share takes up no
    // channel and is left out of the accepted total.
    if (!chan_share_admit(c, s)) {
        chan_free(c);
        chan_refuse(s, too_many);
        return nullptr;
    }
    chan_inc_tot_accepted();
    return c;
}

// A setting of zero or less turns the deadline off. The comparison is strict: with a limit of 30
// and a channel created at 100, it is overdue from 131, not at 130.
int chan_first_overdue(const chan* c, int64_t now) {
    const int64_t due = ini_get_time(INI_socket_head_expire);
    return due > 0 && c->incoming && c->socket != CHAN_NO_SOCKET && !c->shutting_down && !c->head_seen &&
           c->created + due < now;
}

int chan_same_share(const chan* a, const chan* b) {
    return a->share_counted && b->share_counted && !memcmp(a->share_key, b->share_key, sizeof a->share_key);
}

void chan_fair_close(chan* c, int kind) {
    chan_fair_note(kind);
    chan_close2(c, 1, 1, 1);
    if (c->close_cb) c->close_cb(c);
}

void chan_set_dialogue(chan* c, int type, chan* (*read)(chan* c), chan* (*close)(chan* c)) {
    c->type = type;
    c->read_cb = read;
    c->write_cb = chan_write;
    c->close_cb = close;
    c->keepalive = 1;
}
