// What the ICQ module says to the login server and how it handles what the
// server sends back.
#include "icq.h"
#include "icq_int.h"

#include "dmalloc.h"
#include "emsg.h"
#include "lang.h"
#include "safe.h"
#include "timer.h"

#include <cstring>
#include <ctime>
#include <openssl/rand.h>

namespace {

uint32_t any32() {
    uint32_t v = 0;
    (void)RAND_bytes(reinterpret_cast<unsigned char*>(&v), sizeof v); // need only vary
    return v;
}

icq_udp_packet* queued(icq_udp_packet* p) {
    if (p) icq_queue_udp_packet(p);
    return p;
}

// A packet carrying one random word.
icq_udp_packet* random_packet(icq_session* s, int command) {
    icq_udp_packet* p = icq_new_udp_packet(s, command, 1);
    if (p) icq_udp_packet_append32(p, any32());
    return queued(p);
}

icq_udp_packet* number_packet(icq_session* s, int command, uint32_t v) {
    icq_udp_packet* p = icq_new_udp_packet(s, command, 1);
    if (p) icq_udp_packet_append32(p, v);
    return queued(p);
}

// A length-prefixed string of an information reply at *at into out (5000 bytes).
void read_string(const icq_udp_packet* p, int* at, char* out) {
    out[0] = 0;
    uint32_t n = 0;
    if (!icq_read16(p, *at, &n)) return;
    if (n == 0) {
        *at += 2;
        return;
    }
    if (*at + 2 + static_cast<int>(n) > p->length) {
        *at += 2; // the next field is read from behind the length
        return;
    }
    const size_t keep = n > 4999 ? 4999 : n;
    memcpy(out, p->data + *at + 2, keep);
    out[keep] = 0;
    *at += 2 + static_cast<int>(n);
}

void info_reply(icq_session*, const icq_udp_packet* p) {
    uint32_t num = 0;
    if (!icq_read32(p, 21, &num)) return;
    static char nick[5000], first[5000], last[5000], email[5000];
    int at = 25;
    read_string(p, &at, nick);
    read_string(p, &at, first);
    read_string(p, &at, last);
    read_string(p, &at, email);
    uint32_t auth = 0;
    icq_read8(p, at, &auth);
    if (icq_cb().info_reply) icq_cb().info_reply(num, nick, first, last, email, static_cast<int>(auth));
}

void message(icq_session* s, const icq_udp_packet* p, bool offline) {
    const int type_at = offline ? 31 : 25, text_at = offline ? 35 : 29;
    uint32_t from = 0, type = 0, len = 0;
    if (!icq_read32(p, 21, &from) || !icq_read16(p, type_at, &type) || !icq_read16(p, type_at + 2, &len)) return;
    if (static_cast<int>(len) >= ICQ_MAX_PACKET - text_at || text_at + static_cast<int>(len) > p->length) return;
    int64_t when = time_now_system();
    if (offline) {
        uint32_t year = 0, month = 0, day = 0, hour = 0, minute = 0;
        icq_read16(p, 25, &year);
        icq_read8(p, 27, &month);
        icq_read8(p, 28, &day);
        icq_read8(p, 29, &hour);
        icq_read8(p, 30, &minute);
        tm t{};
        t.tm_year = static_cast<int>(year) - 1900;
        t.tm_mon = static_cast<int>(month) - 1;
        t.tm_mday = static_cast<int>(day);
        t.tm_hour = static_cast<int>(hour);
        t.tm_min = static_cast<int>(minute);
        when = timegm(&t); // the instant in UTC, whatever the server's zone
    }
    char text[ICQ_MAX_PACKET];
    const char* bytes = reinterpret_cast<const char*>(p->data + text_at);
    if (type == 1) {
        memcpy(text, bytes, len);
        text[len] = 0;
    } else if (type == 4) {
        char raw[ICQ_MAX_PACKET];
        memcpy(raw, bytes, len);
        raw[len] = 0;
        char* sep = strchr(raw, '\xFE');
        const char* address = "";
        if (sep) {
            *sep = 0;
            address = sep + 1;
        }
        nsprintf(text, 511, "%s\n\n%s", raw, address);
    } else if (type == 8) {
        text[0] = 0; // an authorization request: nothing to grant here
    } else {
        return;
    }
    if (icq_cb().notify_message) icq_cb().notify_message(s, from, text, when);
}

// The four refusals: the session is over once the gateway has heard.
void ended(icq_session* s, const char* why, int short_retry) {
    s->error_text = why;
    if (icq_cb().notify_disconnect) icq_cb().notify_disconnect(s, short_retry);
}

// One decoded packet; false when the session has ended.
bool handle(icq_session* s, const icq_udp_packet* p) {
    uint32_t num = 0, v = 0;
    switch (p->command) {
    case 10: {
        icq_udp_packet* q = icq_queue_find(s->num, p->seq);
        if (q) {
            if (q->notify && icq_cb().notify_message_result) icq_cb().notify_message_result(s, 1, 0, q->seq);
            icq_dequeue_udp_packet(q);
        }
        return true;
    }
    case 40:
        s->connected = 0;
        ended(s, "40 - Could not connect, try again in a few minutes.", 0);
        return false;
    case 90:
        if (icq_read32(p, 21, &v)) icq_set_external_ip(v);
        s->connected = 1;
        icq_login_1(s);
        if (icq_cb().notify_connect) icq_cb().notify_connect(s);
        return true;
    case 100:
        ended(s, "100 - Invalid password.", 0);
        return false;
    case 110: {
        uint32_t ip = 0, port = 0, real = 0, flag = 0, status = 0;
        if (!icq_read32(p, 21, &num) || !icq_read32(p, 25, &ip) || !icq_read32(p, 29, &port) ||
            !icq_read32(p, 33, &real) || !icq_read8(p, 37, &flag) || !icq_read32(p, 38, &status))
            return true;
        icq_contact_status_change(s, num, static_cast<int>(status));
        icq_contact_extended_info(s, num, ip, real, static_cast<int>(port), static_cast<int>(flag));
        return true;
    }
    case 120:
        if (icq_read32(p, 21, &num)) icq_contact_status_change(s, num, -1);
        return true;
    case 130:
    case 140:
        dmsg("icq search result for %u\n", s->num);
        return true;
    case 220:
        message(s, p, true);
        return true;
    case 230:
        icq_ack_messages(s);
        return true;
    case 240:
        icq_send_logout_packet(s);
        s->connected = 0;
        ended(s, "240 - Not connected.", 1);
        return false;
    case 250:
        ended(s, "250 - Try Again.", 1);
        return false;
    case 260:
        message(s, p, false);
        return true;
    case 280:
        info_reply(s, p);
        return true;
    case 290:
        dmsg("icq extended information for %u\n", s->num);
        return true;
    case 420:
        if (icq_read32(p, 21, &num) && icq_read32(p, 25, &v)) icq_contact_status_change(s, num, static_cast<int>(v));
        return true;
    default:
        return true;
    }
}

} // namespace

icq_udp_packet* icq_login(icq_session* s, const char* password, int status) {
    s->status = status;
    icq_udp_packet* p = icq_new_udp_packet(s, 1000, 1);
    if (!p) return nullptr;
    const size_t n = strlen(password) + 1;
    icq_udp_packet_append32(p, static_cast<uint32_t>(time_now_system()));
    icq_udp_packet_append32(p, static_cast<uint32_t>(s->direct_port));
    icq_udp_packet_append16(p, static_cast<uint32_t>(n));
    icq_udp_packet_append8(p, password, static_cast<int>(n));
    icq_udp_packet_append32(p, 0x00000098);
    icq_udp_packet_append32(p, icq_own_ip());
    const unsigned char flag = s->direct_port ? 4 : 6;
    icq_udp_packet_append8(p, &flag, 1);
    icq_udp_packet_append32(p, static_cast<uint32_t>(status) | 0x00020000);
    icq_udp_packet_append32(p, 3);
    icq_udp_packet_append32(p, 0);
    if (!icq_udp_packet_append32(p, 0x00980010)) { // a password too long for one packet
        d_free(p);
        return nullptr;
    }
    return queued(p);
}

icq_udp_packet* icq_login_1(icq_session* s) { return random_packet(s, 1100); }

icq_udp_packet* icq_keep_alive(icq_session* s) { return random_packet(s, 1070); }

icq_udp_packet* icq_ack_messages(icq_session* s) { return random_packet(s, 1090); }

icq_udp_packet* icq_add_to_list(icq_session* s, uint32_t num) { return number_packet(s, 1340, num); }

icq_udp_packet* icq_info_req(icq_session* s, uint32_t num) { return number_packet(s, 1120, num); }

icq_udp_packet* icq_contact_list(icq_session* s) {
    icq_udp_packet* p = icq_new_udp_packet(s, 1030, 1);
    if (!p) return nullptr;
    const unsigned char zero = 0;
    icq_udp_packet_append8(p, &zero, 1);
    int count = 0;
    for (icq_contact* c = s->contacts; c; c = c->next) {
        if (p->length + 4 > ICQ_MAX_PACKET) {
            const unsigned char n = static_cast<unsigned char>(count);
            icq_udp_packet_replace8(p, &n, 1, 24);
            icq_queue_udp_packet(p);
            p = icq_new_udp_packet(s, 1030, 1);
            if (!p) return nullptr;
            icq_udp_packet_append8(p, &zero, 1);
            count = 0;
        }
        icq_udp_packet_append32(p, c->num);
        count++;
    }
    if (!count) {
        d_free(p);
        return nullptr;
    }
    const unsigned char n = static_cast<unsigned char>(count);
    icq_udp_packet_replace8(p, &n, 1, 24);
    return queued(p);
}

int icq_change_status(uint32_t num, int status) {
    icq_session* s = icq_find_local_user(num, 0);
    if (!s) return 0;
    s->status = status;
    return number_packet(s, 1240, static_cast<uint32_t>(status)) ? 1 : 0;
}

icq_udp_packet* icq_send_text_code(icq_session* s, const char* text) {
    icq_udp_packet* p = icq_new_udp_packet(s, 1080, 1);
    if (!p) return nullptr;
    const size_t n = strlen(text) + 1;
    icq_udp_packet_append16(p, static_cast<uint32_t>(n));
    icq_udp_packet_append8(p, text, static_cast<int>(n));
    icq_udp_packet_append16(p, 5);
    icq_udp_packet_replace16(p, 0, 18);
    return queued(p);
}

icq_udp_packet* icq_send_logout_packet(icq_session* s) { return icq_send_text_code(s, "B_USER_DISCONNECTED"); }

icq_udp_packet* icq_send_message(icq_session* s, uint32_t num, int type, const char* text) {
    const size_t n = strlen(text) + 1;
    if (n > ICQ_MAX_MESSAGE) {
        s->error_text = lang_get("Message too long (450 byte maximum)");
        return nullptr;
    }
    icq_udp_packet* p = icq_new_udp_packet(s, 270, 1);
    if (!p) return nullptr;
    icq_udp_packet_append32(p, num);
    icq_udp_packet_append16(p, static_cast<uint32_t>(type));
    icq_udp_packet_append16(p, static_cast<uint32_t>(n));
    icq_udp_packet_append8(p, text, static_cast<int>(n));
    return queued(p);
}

int icq_ack(icq_session* s, int seq) {
    icq_udp_packet* p = icq_new_udp_packet(s, 10, 1);
    if (!p) return 0;
    icq_udp_packet_replace16(p, static_cast<uint32_t>(seq), 16);
    icq_udp_packet_append32(p, any32());
    icq_send_udp_packet(p);
    d_free(p);
    return 0;
}

int icq_send_icq_message(uint32_t own, uint32_t num, const char* text, uint32_t* direct, int* seq) {
    icq_session* s = icq_find_local_user(own, 0);
    if (!s) return 0;
    if (icq_contact* c = icq_find_contact(s->contacts, num)) {
        const bool open = c->direct_chan || (icq_connect_contact(s, c) && icq_tcp_init(s, num, 1));
        if (open && icq_tcp_msg(s, num, 1, text, direct, seq)) return 1;
    }
    icq_udp_packet* p = icq_send_message(s, num, 1, text);
    if (!p) return 0;
    *direct = 0;
    *seq = p->seq;
    p->notify = 1;
    return -1;
}

int icq_incoming_udp_data(const unsigned char* bytes, int length) {
    icq_session* s = nullptr;
    icq_udp_packet* chain = icq_decode_data(bytes, length, 1, &s);
    if (!chain) return 0;
    bool going = true;
    for (icq_udp_packet* p = chain; p && going; p = p->next) {
        icq_session* own = icq_find_local_user(p->num, 0);
        if (own) going = handle(own, p);
    }
    icq_free_chain(chain);
    return 1;
}
