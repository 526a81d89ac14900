// ICQ sessions, packets, check code and scrambling, the send queue and the
// decoding of datagrams. Every integer on the wire is little-endian; the
// encoders and readers below are the only places that know it.
#include "icq.h"
#include "icq_int.h"

#include "dmalloc.h"
#include "emsg.h"
#include "safe.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <openssl/rand.h>
#include <sys/socket.h>

namespace {

constexpr int HASH_SIZE = 1024;

struct icq_state {
    int sock = -1;
    uint32_t server_ip = 0; // network order, for sendto
    int server_port = 4000;
    int ttl = 60, retry = 10, keepalive = 115;
    uint32_t ip = 0, lanip = 0;
    uint32_t our_external_ip = 0;
    unsigned char check[256] = {};
    icq_callbacks cb = {};
    icq_session* hash[HASH_SIZE] = {};
    icq_udp_packet* queue = nullptr;
};
icq_state I;

const char* const NO_TEXT = "";

bool random32(uint32_t* v) { return RAND_bytes(reinterpret_cast<unsigned char*>(v), sizeof *v) == 1; }

uint32_t addr_value(const char* text) {
    in_addr a{};
    if (!text || inet_pton(AF_INET, text, &a) != 1) return 0;
    return icq_addr_of_octets(reinterpret_cast<const unsigned char*>(&a.s_addr));
}

int bucket(uint32_t num) { return static_cast<int>(num & 0x3FF); }

void free_session(icq_session* s) {
    icq_remove_contacts(&s->contacts);
    d_free(s);
}

// Frees every queued packet that the test picks.
template <class Pick> void drop_queued(Pick pick) {
    for (icq_udp_packet** p = &I.queue; *p;) {
        if (pick(*p)) {
            icq_udp_packet* gone = *p;
            *p = gone->next;
            d_free(gone);
        } else {
            p = &(*p)->next;
        }
    }
}

void remove_queue_for_user(uint32_t num) {
    drop_queued([num](const icq_udp_packet* p) { return p->num == num; });
}

void drop_expired() {
    drop_queued([](const icq_udp_packet* p) { return p->ttl < 0; });
}

} // namespace

int icq_init(int sock, const char* server, int server_port, int ttl, int retry, int keepalive, const char* own_ip) {
    I.sock = sock;
    in_addr a{};
    I.server_ip = server && inet_pton(AF_INET, server, &a) == 1 ? a.s_addr : 0;
    I.server_port = server_port;
    I.ttl = ttl;
    I.retry = retry > 0 ? retry : 10;
    I.keepalive = keepalive > 0 ? keepalive : 115;
    I.ip = addr_value(own_ip);
    I.lanip = I.ip;
    I.our_external_ip = 0;
    for (icq_session*& b : I.hash) b = nullptr;
    return I.server_ip && I.ip ? 1 : 0;
}

void icq_set_check_table(const unsigned char* table) { memcpy(I.check, table, sizeof I.check); }

void icq_set_callbacks(const icq_callbacks* table) { I.cb = *table; }

uint32_t icq_our_external_ip() { return I.our_external_ip; }

int icq_shutdown() {
    for (icq_session*& b : I.hash) {
        while (b) {
            icq_session* s = b;
            b = s->next;
            free_session(s);
        }
    }
    icq_kill_queue();
    return 1;
}

icq_session* icq_find_local_user(uint32_t num, int create) {
    if (!num) return nullptr;
    for (icq_session* s = I.hash[bucket(num)]; s; s = s->next)
        if (s->num == num) return s;
    if (!create) return nullptr;
    uint32_t id = 0, seq = 0;
    if (!random32(&id) || !random32(&seq)) {
        emsg("icq: no random numbers for a new session\n");
        return nullptr;
    }
    auto* s = static_cast<icq_session*>(d_malloc(sizeof(icq_session)));
    if (!s) return nullptr;
    s->num = num;
    s->session_id = id & 0x3FFFFFFF;
    s->seq1 = static_cast<uint16_t>(seq & 0x7FFF);
    s->seq2 = 1;
    s->error_text = NO_TEXT;
    s->away_text = NO_TEXT;
    s->next = I.hash[bucket(num)];
    I.hash[bucket(num)] = s;
    int chan_id = 0, port = 0;
    char address[50] = "";
    if (I.cb.create_listen && I.cb.create_listen(&chan_id, &port, address, num, 0, 0)) {
        s->direct_port = port;
        s->listen_chan = chan_id;
    }
    return s;
}

icq_session* icq_session_next(icq_session* s) {
    int from = 0;
    if (s) {
        if (s->next) return s->next;
        from = bucket(s->num) + 1;
    }
    for (int b = from; b < HASH_SIZE; b++)
        if (I.hash[b]) return I.hash[b];
    return nullptr;
}

int icq_remove_session_hash(icq_session* s) {
    if (!s) return 0;
    remove_queue_for_user(s->num);
    icq_session** at = &I.hash[bucket(s->num)];
    while (*at && *at != s) at = &(*at)->next;
    if (!*at) return 0;
    *at = s->next;
    if (s->listen_chan && I.cb.tcp_close) I.cb.tcp_close(s->listen_chan);
    free_session(s);
    return 1;
}

icq_contact* icq_find_contact(icq_contact* list, uint32_t num) {
    for (; list; list = list->next)
        if (list->num == num) return list;
    return nullptr;
}

icq_contact* icq_add_contact(icq_contact** list, uint32_t num) {
    auto* c = static_cast<icq_contact*>(d_malloc(sizeof(icq_contact)));
    if (!c) return nullptr;
    c->num = num;
    c->status = -1;
    c->next = *list;
    *list = c;
    return c;
}

void icq_remove_contacts(icq_contact** list) {
    while (*list) {
        icq_contact* c = *list;
        *list = c->next;
        d_free(c);
    }
}

int icq_contact_status_change(icq_session* s, uint32_t num, int status) {
    icq_contact* c = s ? icq_find_contact(s->contacts, num) : nullptr;
    if (!c) return 0;
    c->status = status;
    if (I.cb.notify_status_change) I.cb.notify_status_change(s, num, status);
    return 1;
}

int icq_contact_extended_info(icq_session* s, uint32_t num, uint32_t ip, uint32_t real_ip, int port, int flag) {
    icq_contact* c = s ? icq_find_contact(s->contacts, num) : nullptr;
    if (!c) return 0;
    c->ip = ip;
    c->real_ip = real_ip;
    c->port = port;
    c->direct_flag = flag;
    return 1;
}

const char* icq_ip_addr(uint32_t value) {
    static char bf[2][50];
    static int turn = 0;
    turn = 1 - turn;
    if (!value) {
        bf[turn][0] = 0;
    } else {
        nsprintf(bf[turn], 49, "%u.%u.%u.%u", value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF, value >> 24);
    }
    return bf[turn];
}

// ---- Building and reading ----

icq_udp_packet* icq_new_udp_packet(icq_session* s, int command, int step) {
    auto* p = static_cast<icq_udp_packet*>(d_malloc(sizeof(icq_udp_packet)));
    if (!p) {
        s->error_text = "Memory allocation failed (icq_new_udp_packet)";
        return nullptr;
    }
    p->ttl = I.ttl;
    p->command = command;
    p->num = s->num;
    p->seq = s->seq1;
    icq_udp_packet_append16(p, 5);
    icq_udp_packet_append32(p, 0);
    icq_udp_packet_append32(p, s->num);
    icq_udp_packet_append32(p, s->session_id);
    icq_udp_packet_append16(p, static_cast<uint32_t>(command));
    icq_udp_packet_append16(p, s->seq1++);
    icq_udp_packet_append16(p, s->seq2);
    if (step) s->seq2++;
    icq_udp_packet_append32(p, 0); // check code, filled at the first sending
    return p;
}

int icq_udp_packet_append32(icq_udp_packet* p, uint32_t v) {
    if (p->length + 4 > ICQ_MAX_PACKET) return 0;
    icq_put32(p->data + p->length, v);
    return p->length += 4;
}

int icq_udp_packet_append16(icq_udp_packet* p, uint32_t v) {
    if (p->length + 2 > ICQ_MAX_PACKET) return 0;
    icq_put16(p->data + p->length, v);
    return p->length += 2;
}

int icq_udp_packet_append8(icq_udp_packet* p, const void* bytes, int count) {
    if (count < 0 || p->length + count > ICQ_MAX_PACKET) return 0;
    memcpy(p->data + p->length, bytes, static_cast<size_t>(count));
    return p->length += count;
}

int icq_udp_packet_replace32(icq_udp_packet* p, uint32_t v, int offset) {
    if (offset < 0 || offset + 4 > p->length) return 0;
    icq_put32(p->data + offset, v);
    return p->length;
}

int icq_udp_packet_replace16(icq_udp_packet* p, uint32_t v, int offset) {
    if (offset < 0 || offset + 2 > p->length) return 0;
    icq_put16(p->data + offset, v);
    return p->length;
}

int icq_udp_packet_replace8(icq_udp_packet* p, const void* bytes, int count, int offset) {
    if (offset < 0 || count < 0 || offset + count > p->length) return 0;
    memcpy(p->data + offset, bytes, static_cast<size_t>(count));
    return p->length;
}

int icq_read32(const icq_udp_packet* p, int offset, uint32_t* out) {
    if (!p || offset < 0 || offset + 4 > p->length) return 0;
    *out = icq_get32(p->data + offset);
    return 1;
}

int icq_read16(const icq_udp_packet* p, int offset, uint32_t* out) {
    if (!p || offset < 0 || offset + 2 > p->length) return 0;
    *out = icq_get16(p->data + offset);
    return 1;
}

int icq_read8(const icq_udp_packet* p, int offset, uint32_t* out) {
    if (!p || offset < 0 || offset + 1 > p->length) return 0;
    *out = p->data[offset];
    return 1;
}

uint32_t icq_checkcode(icq_udp_packet* p, uint32_t r1_random, uint32_t r2_random) {
    const unsigned char* b = p->data;
    const uint32_t P = (static_cast<uint32_t>(b[8]) << 24) | (static_cast<uint32_t>(b[4]) << 16) |
                       (static_cast<uint32_t>(b[2]) << 8) | b[6];
    const uint32_t r1 = 24 + r1_random % static_cast<uint32_t>(p->length - 24);
    const uint32_t r2 = r2_random % 256;
    uint32_t Q = ((r1 & 0xFF) << 24) | (static_cast<uint32_t>(b[r1]) << 16) | (r2 << 8) | I.check[r2];
    Q ^= 0x00FF00FF;
    const uint32_t code = P ^ Q;
    icq_put32(p->data + 20, code);
    return code;
}

int icq_encrypt_packet(icq_udp_packet* p) {
    uint32_t r1 = 0, r2 = 0;
    // Every packet sent carries at least one byte of command data.
    if (p->length <= ICQ_CLIENT_HEADER || !random32(&r1) || !random32(&r2)) return 0;
    const uint32_t c = icq_checkcode(p, r1, r2);
    const uint32_t key = static_cast<uint32_t>(p->length) * 0x68656C6Cu + c;
    // The spare bytes behind the buffer are zero: the last word may reach them.
    for (int i = 10; i < p->length; i += 4) icq_put32(p->data + i, icq_get32(p->data + i) ^ (I.check[i & 0xFF] + key));
    const uint32_t s = ((c & 0x1F) << 12) + ((c & 0x03E003E0) << 1) + ((c & 0xF8000400) >> 10) +
                       ((c & 0x0000F800) << 16) + ((c & 0x041F0000) >> 15);
    icq_put32(p->data + 20, s);
    p->scrambled = 1;
    return 1;
}

// ---- Sending and the queue ----

int icq_send_udp_packet(icq_udp_packet* p) {
    if (!p->scrambled && !icq_encrypt_packet(p)) return 0;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = I.server_ip;
    to.sin_port = htons(static_cast<uint16_t>(I.server_port));
    if (I.sock >= 0)
        (void)sendto(I.sock, p->data, static_cast<size_t>(p->length), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to),
                     sizeof to);
    return 1;
}

int icq_queue_udp_packet(icq_udp_packet* p) {
    p->next = I.queue;
    I.queue = p;
    icq_send_udp_packet(p);
    return 1;
}

void icq_process_queue() {
    // Reports may end sessions; collect the failures first.
    for (icq_udp_packet* p = I.queue; p; p = p->next) {
        p->ttl--;
        if (p->ttl > 0 && p->ttl % I.retry == 0) icq_send_udp_packet(p);
    }
    // A report may change the queue: start again from the head after each.
    for (icq_udp_packet* p = I.queue; p;) {
        if (p->ttl != 0 || !p->notify) {
            p = p->next;
            continue;
        }
        p->notify = 0;
        icq_session* s = icq_find_local_user(p->num, 0);
        if (s && I.cb.notify_message_result) I.cb.notify_message_result(s, 0, 0, p->seq);
        p = I.queue;
    }
    drop_expired();
}

icq_udp_packet* icq_queue_find(uint32_t num, int seq) {
    for (icq_udp_packet* p = I.queue; p; p = p->next)
        if (p->num == num && static_cast<uint16_t>(p->seq) == static_cast<uint16_t>(seq)) return p;
    return nullptr;
}

void icq_dequeue_udp_packet(icq_udp_packet* p) {
    for (icq_udp_packet** at = &I.queue; *at; at = &(*at)->next) {
        if (*at == p) {
            *at = p->next;
            d_free(p);
            break;
        }
    }
    drop_expired();
}

int icq_kill_queue() {
    int n = 0;
    while (I.queue) {
        icq_udp_packet* p = I.queue;
        I.queue = p->next;
        d_free(p);
        n++;
    }
    return n;
}

int icq_queue_size() {
    int n = 0;
    for (icq_udp_packet* p = I.queue; p; p = p->next) n++;
    return n;
}

void icq_do_keep_alive() {
    for (icq_session* s = icq_session_next(nullptr); s; s = icq_session_next(s)) {
        s->keepalive_count++;
        if (s->connected && s->keepalive_count % I.keepalive == 0) icq_keep_alive(s);
    }
}

void icq_free_chain(icq_udp_packet* p) {
    while (p) {
        icq_udp_packet* n = p->next;
        d_free(p);
        p = n;
    }
}

icq_udp_packet* icq_decode_data(const unsigned char* bytes, int length, int ack, icq_session** out) {
    if (!bytes || length < ICQ_SERVER_HEADER || length > ICQ_MAX_PACKET) return nullptr;
    const uint32_t session_id = icq_get32(bytes + 3);
    const uint32_t command = icq_get16(bytes + 7);
    const uint32_t seq1 = icq_get16(bytes + 9);
    const uint32_t num = icq_get32(bytes + 13);
    icq_session* s = icq_find_local_user(num, 0);
    if (!s) return nullptr;
    if (out) *out = s;
    if (session_id != s->session_id) return nullptr;
    auto* p = static_cast<icq_udp_packet*>(d_malloc(sizeof(icq_udp_packet)));
    if (!p) return nullptr;
    if (command == 530) {
        icq_udp_packet* last = p;
        for (int at = 22; at + 2 <= length;) {
            const int n = static_cast<int>(icq_get16(bytes + at));
            at += 2;
            if (at + n > length) break;
            icq_udp_packet* sub = icq_decode_data(bytes + at, n, 0, nullptr);
            if (!sub) break;
            // A multi-packet inside is a chain of its own: the next one goes after its end.
            last->next = sub;
            for (last = sub; last->next; last = last->next) {
            }
            at += n;
        }
    }
    if (command != 10 && ack) icq_ack(s, static_cast<int>(seq1));
    p->length = length;
    p->command = static_cast<int>(command);
    p->seq = static_cast<int>(seq1);
    p->num = s->num;
    memcpy(p->data, bytes, static_cast<size_t>(length));
    return p;
}

uint32_t icq_addr_of_octets(const unsigned char* octets) { return icq_get32(octets); }

const icq_callbacks& icq_cb() { return I.cb; }
void icq_set_external_ip(uint32_t v) {
    if (!I.our_external_ip) I.our_external_ip = v;
}
uint32_t icq_own_ip() { return I.ip; }
uint32_t icq_own_lanip() { return I.lanip; }
