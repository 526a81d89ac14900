// Direct connections between ICQ clients: the init packet, messages and
// their acknowledgements on a TCP stream, and opening a connection to a
// contact. The gateway owns the channels and reaches them by id.
#include "icq.h"
#include "icq_int.h"

#include "dmalloc.h"
#include "emsg.h"
#include "timer.h"

#include <cstring>

namespace {

constexpr int CMD_MESSAGE = 2030;
constexpr int CMD_ACK = 2010;

// Null when memory ran out; why names which of the two allocations failed.
icq_tcp_packet* new_packet(uint32_t num, int size, const char** why) {
    auto* p = static_cast<icq_tcp_packet*>(d_malloc(sizeof(icq_tcp_packet)));
    if (!p) {
        *why = "Memory allocation failed (icq_new_tcp_packet)";
        return nullptr;
    }
    p->data = static_cast<unsigned char*>(d_malloc(size));
    if (!p->data) {
        *why = "Memory allocation failed (icq_new_tcp_packet data)";
        d_free(p);
        return nullptr;
    }
    p->num = num;
    p->size = size;
    return p;
}

} // namespace

int icq_tcp_packet_append32(icq_tcp_packet* p, uint32_t v) {
    if (p->length + 4 > p->size) return 0;
    icq_put32(p->data + p->length, v);
    return p->length += 4;
}

int icq_tcp_packet_append16(icq_tcp_packet* p, uint32_t v) {
    if (p->length + 2 > p->size) return 0;
    icq_put16(p->data + p->length, v);
    return p->length += 2;
}

int icq_tcp_packet_append8(icq_tcp_packet* p, const void* bytes, int count) {
    if (count < 0 || p->length + count > p->size) return 0;
    memcpy(p->data + p->length, bytes, static_cast<size_t>(count));
    return p->length += count;
}

int icq_tcp_packet_replace32(icq_tcp_packet* p, uint32_t v, int offset) {
    if (offset < 0 || offset + 4 > p->length) return 0;
    icq_put32(p->data + offset, v);
    return p->length;
}

void icq_free_tcp_packet(icq_tcp_packet* p) {
    if (!p) return;
    d_free(p->data);
    d_free(p);
}

icq_tcp_packet* icq_new_tcp_packet(icq_session* s, icq_contact* c, int command, int type, int flags,
                                   const char* text) {
    const size_t n = strlen(text) + 1;
    if (n > 0xFFFF) return nullptr; // the length field has 16 bits
    icq_tcp_packet* p = new_packet(s->num, static_cast<int>(n) + 40, &s->error_text);
    if (!p) return nullptr;
    icq_tcp_packet_append32(p, s->num);
    icq_tcp_packet_append16(p, 3);
    icq_tcp_packet_append16(p, static_cast<uint32_t>(command));
    icq_tcp_packet_append16(p, 0);
    icq_tcp_packet_append32(p, s->num);
    icq_tcp_packet_append16(p, static_cast<uint32_t>(type));
    icq_tcp_packet_append16(p, static_cast<uint32_t>(n));
    icq_tcp_packet_append8(p, text, static_cast<int>(n));
    icq_tcp_packet_append32(p, icq_own_ip());
    icq_tcp_packet_append32(p, icq_own_lanip());
    icq_tcp_packet_append32(p, static_cast<uint32_t>(s->direct_port));
    const unsigned char four = 4;
    icq_tcp_packet_append8(p, &four, 1);
    icq_tcp_packet_append16(p, 0);
    icq_tcp_packet_append16(p, static_cast<uint32_t>(flags));
    // The field has 32 bits and a peer chooses where it starts: below the lowest value it wraps.
    const auto seq = static_cast<uint32_t>(c->direct_seq);
    c->direct_seq = static_cast<int>(seq - 1);
    icq_tcp_packet_append32(p, seq);
    return p;
}

int icq_send_tcp_packet(int chan_id, const icq_tcp_packet* p) {
    const icq_callbacks& cb = icq_cb();
    if (!cb.tcp_write) return 0;
    unsigned char len[2];
    icq_put16(len, static_cast<uint32_t>(p->length));
    return cb.tcp_write(chan_id, len, 2) && cb.tcp_write(chan_id, p->data, p->length) ? 1 : 0;
}

int icq_tcp_init(icq_session* s, uint32_t num, int mode) {
    icq_contact* c = icq_find_contact(s->contacts, num);
    if (!c) return 0;
    icq_tcp_packet* p = new_packet(s->num, ICQ_TCP_INIT, &s->error_text);
    if (!p) return 0;
    const unsigned char ff = 0xFF, four = 4;
    icq_tcp_packet_append8(p, &ff, 1);
    icq_tcp_packet_append16(p, 3);
    icq_tcp_packet_append16(p, 0);
    icq_tcp_packet_append32(p, mode == 1 ? static_cast<uint32_t>(s->direct_port) : 0);
    icq_tcp_packet_append32(p, s->num);
    icq_tcp_packet_append32(p, icq_own_ip());
    icq_tcp_packet_append32(p, icq_own_ip());
    icq_tcp_packet_append8(p, &four, 1);
    icq_tcp_packet_append32(p, mode == 2 ? static_cast<uint32_t>(s->direct_port) : 0);
    const int sent = icq_send_tcp_packet(c->direct_chan, p);
    icq_free_tcp_packet(p);
    return sent;
}

int icq_tcp_msg(icq_session* s, uint32_t num, int type, const char* text, uint32_t* direct, int* seq) {
    icq_contact* c = icq_find_contact(s->contacts, num);
    if (!c) return 0;
    *seq = c->direct_seq;
    icq_tcp_packet* p = icq_new_tcp_packet(s, c, CMD_MESSAGE, type, 16, text);
    if (!p) return 0;
    *direct = num;
    const int sent = icq_send_tcp_packet(c->direct_chan, p);
    icq_free_tcp_packet(p);
    return sent;
}

int icq_tcp_ack(icq_session* s, icq_contact* c, int seq) {
    icq_tcp_packet* p = icq_new_tcp_packet(s, c, CMD_ACK, 1, 0, s->away_text);
    if (!p) return 0;
    icq_tcp_packet_replace32(p, static_cast<uint32_t>(seq), p->length - 4);
    const int sent = icq_send_tcp_packet(c->direct_chan, p);
    icq_free_tcp_packet(p);
    return sent;
}

int icq_connect_contact(icq_session* s, icq_contact* c) {
    if (!c->ip && !c->real_ip) return 0;
    if (c->port < 1 || c->port > 65535) return 0; // no listener there: the message would be lost
    uint32_t to = c->ip;
    if (!to || (to == icq_our_external_ip() && c->real_ip)) to = c->real_ip; // both behind one translation
    const icq_callbacks& cb = icq_cb();
    int id = 0;
    if (!cb.create_outgoing || !cb.create_outgoing(&id, icq_ip_addr(to), c->port, s->num, c->num, 1)) {
        imsg("icq_connect_contact2(%u,%u) failed\n", s->num, c->num);
        return 0;
    }
    c->direct_chan = id;
    c->direct_seq = -2;
    return 1;
}

namespace {

// One packet of a direct channel; the number of a peer that introduced itself, 1 handled, 0 ignored.
int incoming_tcp_msg_data(int chan_id, icq_session* s, icq_contact* c, const unsigned char* b, int length,
                          uint32_t peer_ip) {
    if (length < ICQ_TCP_INIT) return 0;
    if (b[0] == 0xFF && !c) {
        const uint32_t num = icq_get32(b + 9);
        // Anyone can claim a number: the peer must be where the service said that contact is.
        icq_contact* known = icq_find_contact(s->contacts, num);
        if (!known || num <= 1 || !peer_ip || (peer_ip != known->ip && peer_ip != known->real_ip)) {
            imsg("icq direct init claiming %u from %s refused\n", num, icq_ip_addr(peer_ip));
            return 0;
        }
        known->direct_chan = chan_id;
        known->direct_seq = 0;
        imsg("icq_incoming_tcp_msg_data init packet r_uin=%u\n", num);
        return static_cast<int>(num);
    }
    if (length < ICQ_TCP_MIN_MESSAGE || !c) return 0;
    const uint32_t from = icq_get32(b);
    const uint32_t command = icq_get16(b + 6);
    const int text_len = static_cast<int>(icq_get16(b + 16));
    const int seq = static_cast<int>(icq_get32(b + length - 4));
    if (c->direct_seq == 0) c->direct_seq = seq;
    const int keep = text_len < length - 18 ? text_len : length - 18;
    char* text = static_cast<char*>(d_malloc(keep + 1));
    if (!text) return 0;
    memcpy(text, b + 18, static_cast<size_t>(keep));
    text[keep] = 0;
    const icq_callbacks& cb = icq_cb();
    if (command != CMD_ACK) {
        icq_tcp_ack(s, c, seq);
        if (cb.notify_message) cb.notify_message(s, c->num, text, time_now_system());
    } else if (cb.notify_message_result) {
        dmsg("icq direct acknowledgement from %u\n", from);
        cb.notify_message_result(s, 1, c->num, seq); // the channel's contact, not what the packet claims
    }
    d_free(text);
    return 1;
}

} // namespace

int icq_tcp_data(int chan_id, const unsigned char* bytes, int length, uint32_t local, uint32_t remote, int mode,
                 uint32_t peer_ip) {
    (void)mode;
    icq_session* s = icq_find_local_user(local, 0);
    if (!s) return 0;
    icq_contact* c = remote ? icq_find_contact(s->contacts, remote) : nullptr;
    const int r = incoming_tcp_msg_data(chan_id, s, c, bytes, length, peer_ip);
    dmsg("icq_incoming_tcp_msg_data returned %d\n", r);
    return r;
}

void icq_tcp_close(int, uint32_t, uint32_t, int) {}
