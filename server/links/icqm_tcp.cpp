// The ICQ gateway's direct channels: a listener per session when
// icq_direct_connections is on, connections it accepts or opens to
// contacts, their framing and closing. The protocol module knows the
// channels only by id; each channel holds the session's number, the
// peer's number and the mode in icq_state.
#include "icqm_tcp.h"

#include "icq.h"

#include "chan.h"
#include "chan_accept.h"
#include "emsg.h"
#include "ini.h"
#include "lib.h"
#include "mivra.h"
#include "safe.h"
#include "tcplib.h"

#include <cstdio>
#include <cstring>

namespace {

enum { LOCAL = 0, REMOTE = 1, MODE = 2 };

uint32_t listening_num = 0; // the number of the listener whose connections are being taken

chan* listen_write(chan* c) {
    dmsg("icqm_listen_write()\n");
    return c;
}

chan* listen_close(chan* c) {
    dmsg("icqm_listen_close()\n");
    return c;
}

void accepted(int port, int s) { icqm_listen_accept(port, s, listening_num, 0); }

bool usable(const chan* c) { return c && !c->to_free && !c->shutting_down && c->socket != CHAN_NO_SOCKET; }

} // namespace

int icqm_create_listen_socket(int* chan_id, int* port, char* address, uint32_t num, int, int) {
    *port = 0;
    address[0] = 0;
    if (!ini_true(INI_icq_direct_connections)) return 0; // closed: the login offers no direct connections
    chan* c = chan_new(4);
    if (!c) return 0;
    c->icq_state[LOCAL] = static_cast<int>(num);
    c->host_id = -1;
    c->read_cb = icqm_listen_read;
    c->write_cb = listen_write;
    c->close_cb = listen_close;
    int p = 0; // the system chooses
    const int s = tcp_listen(&p, ini_get(INI_bind_address));
    if (s < 0) {
        imsg("icqm_create_listen_socket failed\n");
        chan_free(c);
        return 0;
    }
    c->type = CHAN_LISTEN;
    c->socket = s;
    c->port = p;
    chan_add(c);
    tcp_chan_changed(c);
    *chan_id = c->id;
    *port = p;
    ncpy(address, tcp_myip(s), 49);
    imsg("We are now listening on ICQ port %d for %u\n", p, num);
    return 1;
}

int icqm_create_outgoing_socket(int* chan_id, const char* address, int port, uint32_t local, uint32_t remote,
                                int mode) {
    chan* c = chan_new(4);
    if (!c) return 0;
    c->icq_state[LOCAL] = static_cast<int>(local);
    c->icq_state[REMOTE] = static_cast<int>(remote);
    c->icq_state[MODE] = mode;
    c->type = CHAN_ICQ;
    c->read_cb = icqm_tcp_read;
    c->write_cb = chan_write;
    c->close_cb = icqm_tcp_close;
    c->keepalive = 1;
    if (!chan_tcp_openx(c, address, port, 0)) {
        imsg("icqm_create_outgoing_socket failed\n");
        chan_free(c);
        return 0;
    }
    imsg("icqm_create_outgoing_socket opened to %s:%d\n", address, port);
    chan_add(c);
    *chan_id = c->id;
    return 1;
}

int icqm_tcp_write_cb(int chan_id, const unsigned char* bytes, int count) {
    chan* c = chan_find(chan_id);
    if (!usable(c)) return 0;
    return chan_send(c, reinterpret_cast<const char*>(bytes), count);
}

void icqm_tcp_close_cb(int chan_id) {
    chan* c = chan_find(chan_id);
    if (!c) return;
    if (c->type != CHAN_LISTEN) {
        chan_close(c, 1);
        return;
    }
    c->close_cb = nullptr;
    chan_close2(c, 0, 1, 1); // a listener has nothing to drain
}

chan* icqm_tcp_read(chan* c) {
    if (!chan_readin(c)) return c;
    unsigned char peer[4];
    icqm_tcp_frames(c, icq_addr_of_octets(tcp_get_add(peer, c->socket)));
    return c;
}

int icqm_tcp_frames(chan* c, uint32_t peer_ip) {
    int at = 0;
    while (c->cinlen - at >= 2) {
        const auto* b = reinterpret_cast<const unsigned char*>(c->cin + at);
        const int len = b[0] | (b[1] << 8);
        if (c->cinlen - at < len + 2) break; // the rest comes with a later read
        const auto local = static_cast<uint32_t>(c->icq_state[LOCAL]);
        const auto remote = static_cast<uint32_t>(c->icq_state[REMOTE]);
        const int r = icq_tcp_data(c->id, b + 2, len, local, remote, c->icq_state[MODE], peer_ip);
        if (r > 1) {
            c->icq_state[REMOTE] = r;
            c->opening_due = 0; // it has said who it is
        }
        dmsg("icq-data of %d bytes (%u,%u,%d)\n", len, local, remote, c->icq_state[MODE]);
        at += len + 2;
    }
    if (at) {
        memmove(c->cin, c->cin + at, static_cast<size_t>(c->cinlen - at));
        c->cinlen -= at;
        c->cin[c->cinlen] = 0;
    }
    return at;
}

chan* icqm_tcp_close(chan* c) {
    imsg("icqm_tcp_close(%d)\n", c->id);
    icq_tcp_close(c->id, static_cast<uint32_t>(c->icq_state[LOCAL]), static_cast<uint32_t>(c->icq_state[REMOTE]),
                  c->icq_state[MODE]);
    return c;
}

chan* icqm_listen_read(chan* l) {
    char label[100];
    snprintf(label, sizeof label, "ICQ Accept on port %d", l->port);
    mivra_set_cmd(label);
    imsg("accept incoming ICQ connection\n");
    listening_num = static_cast<uint32_t>(l->icq_state[LOCAL]);
    chan_accept_each(l, "520 Rejecting connection  - too many existing connections", accepted);
    return l;
}

void icqm_bad_connect(int s, const char* text) {
    char line[200];
    snprintf(line, sizeof line, "520 %s", text);
    chan_refuse(s, line);
}

void icqm_listen_accept(int port, int s, uint32_t local, uint32_t remote) {
    const char* from = ini_get(INI_connections_from);
    if (from[0] && !lib_ip_from_match(s, from)) {
        icqm_bad_connect(s, "Can't connect from your ip address");
        return;
    }
    // At the cap the peer silent longest without saying who it is gives way.
    chan_make_room_for(s);
    chan* c = chan_admit(s, "520 Rejecting connection  - too many existing connections", "ICQ");
    if (!c) return;
    cmsg("New ICQ connection [%d] to port %d from [%s]\n", c->id, port, tcp_remoteip(s));
    c->socket = s;
    c->incoming = 1;
    c->local_port = port;
    c->type = CHAN_ICQ;
    c->read_cb = icqm_tcp_read;
    c->write_cb = chan_write;
    c->close_cb = icqm_tcp_close;
    c->keepalive = 1;
    c->icq_state[LOCAL] = static_cast<int>(local);
    c->icq_state[REMOTE] = static_cast<int>(remote);
    // Until its peer introduces itself: closed after socket_head_expire, and
    // the first to go when room is made.
    c->opening_due = remote == 0;
    chan_add(c);
}
