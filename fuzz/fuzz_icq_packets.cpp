// ICQ packets as they arrive: datagrams from the login server for two
// sessions (one with a contact whose address the service reported) and the
// stream of a direct connection from that contact's address, cut into its
// framed packets. The input is records: a kind byte (even: a datagram, odd:
// bytes of the direct stream), a 16-bit little-endian length, the bytes.
// Callbacks act as the gateway's do: a refusal ends the session, so later
// datagrams for it find none.
#include "chan.h"
#include "icq.h"
#include "icqm_tcp.h"
#include "support.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t OWN = 12345, OTHER = 777, CONTACT = 5555;
constexpr uint32_t SESSION_ID = 0x01020304;  // the seeds carry it
constexpr uint32_t PEER_IP = 0x0100007F;      // 127.0.0.1 as the module holds it
constexpr int DIRECT_CHAN = 4711;

size_t direct_written = 0;
int messages = 0;

int on_tcp_write(int id, const unsigned char*, int n) {
    if (id != DIRECT_CHAN || n < 0) abort(); // only the direct channel is ever written
    direct_written += static_cast<size_t>(n);
    return 1;
}
void on_disconnect(icq_session* s, int) { icq_remove_session_hash(s); }
void on_message(icq_session*, uint32_t, const char* text, int64_t) {
    if (strlen(text) > 0xFFFF) abort();
    messages++;
}
void on_info(uint32_t, const char* nick, const char* first, const char* last, const char* email, int) {
    if (strlen(nick) > 4999 || strlen(first) > 4999 || strlen(last) > 4999 || strlen(email) > 4999) abort();
}

void start_sessions() {
    for (uint32_t num : {OWN, OTHER}) {
        icq_session* s = icq_find_local_user(num, 1);
        if (!s) abort();
        s->session_id = SESSION_ID;
    }
    icq_session* s = icq_find_local_user(OWN, 0);
    icq_add_contact(&s->contacts, CONTACT);
    icq_add_contact(&s->contacts, 6666);
    icq_contact_extended_info(s, CONTACT, PEER_IP, 0, 4000, 4);
}

void init_once() {
    static bool done = false;
    if (done) return;
    done = true;
    fuzz::data_dir();
    // No socket: what would go to the login server is built and dropped.
    icq_init(-1, "127.0.0.1", 4000, 60, 10, 115, "127.0.0.1");
    unsigned char table[256];
    for (int i = 0; i < 256; i++) table[i] = static_cast<unsigned char>(i * 7 + 3);
    icq_set_check_table(table);
    static icq_callbacks cb{};
    cb.tcp_write = on_tcp_write;
    cb.info_reply = on_info;
    cb.notify_disconnect = on_disconnect;
    cb.notify_message = on_message;
    icq_set_callbacks(&cb);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    init_once();
    start_sessions();
    static chan c;
    std::string in; // the direct stream's buffered input, as the channel holds it
    c.id = DIRECT_CHAN;
    c.icq_state[0] = static_cast<int>(OWN);
    c.icq_state[1] = 0;
    c.icq_state[2] = 0;
    size_t at = 0;
    while (at + 3 <= size) {
        const uint8_t kind = data[at];
        size_t n = data[at + 1] | (static_cast<size_t>(data[at + 2]) << 8);
        at += 3;
        if (n > size - at) n = size - at;
        if (kind % 2 == 0) {
            icq_incoming_udp_data(data + at, static_cast<int>(n));
        } else {
            in.append(reinterpret_cast<const char*>(data) + at, n);
            c.cin = in.data();
            c.cinlen = static_cast<int>(in.size());
            const int taken = icqm_tcp_frames(&c, PEER_IP);
            if (taken < 0 || taken > static_cast<int>(in.size()) || c.cinlen != static_cast<int>(in.size()) - taken)
                abort();
            in.resize(static_cast<size_t>(c.cinlen));
        }
        at += n;
    }
    c.cin = nullptr;
    c.cinlen = 0;
    icq_process_queue();
    icq_shutdown();
    return 0;
}
