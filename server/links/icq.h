// The ICQ protocol module: the server as an ICQ client for many accounts at
// once, one version 5 UDP session per ICQ number over one shared socket. It
// owns no socket and calls nothing of the server: the gateway hands it the
// socket, feeds it datagrams and hears of events through ten callbacks.
#pragma once

#include <cstdint>

constexpr int ICQ_MAX_PACKET = 512;
constexpr int ICQ_CLIENT_HEADER = 24;
constexpr int ICQ_SERVER_HEADER = 21;
constexpr int ICQ_MAX_MESSAGE = 450; // bytes with the terminating zero

struct icq_contact {
    uint32_t num;
    int status; // -1 offline
    int direct_seq;
    uint32_t ip, real_ip;
    int port;
    int direct_flag;
    int direct_chan;
    icq_contact* next;
};

struct icq_session {
    int uid;
    uint32_t num;
    uint32_t session_id;
    int status;
    int direct_port;
    int listen_chan;
    uint16_t seq1, seq2;
    int connected;
    int keepalive_count;
    const char* error_text; // not owned; "" when none
    const char* away_text;
    icq_contact* contacts;
    icq_session* next;
};

struct icq_udp_packet {
    int notify;
    int length;
    int command;
    int seq;
    int ttl;
    int scrambled;
    uint32_t num;
    icq_udp_packet* next;
    unsigned char data[ICQ_MAX_PACKET + 3]; // spare bytes for the scrambling's last word
};

struct icq_callbacks {
    int (*create_listen)(int* chan_id, int* port, char* address, uint32_t num, int, int);
    int (*create_outgoing)(int* chan_id, const char* address, int port, uint32_t own, uint32_t num, int mode);
    int (*tcp_write)(int chan_id, const unsigned char* bytes, int count);
    void (*tcp_close)(int chan_id);
    void (*info_reply)(uint32_t num, const char* nick, const char* first, const char* last, const char* email,
                       int auth);
    void (*notify_connect)(icq_session* s);
    void (*notify_disconnect)(icq_session* s, int short_retry);
    void (*notify_message)(icq_session* s, uint32_t from, const char* text, int64_t when);
    void (*notify_message_result)(icq_session* s, int success, uint32_t direct, int seq);
    void (*notify_status_change)(icq_session* s, uint32_t num, int status);
};

// Start, stop and sessions.
int icq_init(int sock, const char* server, int server_port, int ttl, int retry, int keepalive, const char* own_ip);
void icq_set_check_table(const unsigned char* table); // the 256-byte table the service requires
void icq_set_callbacks(const icq_callbacks* table);
int icq_shutdown(); // frees sessions and queue without sending; 1
icq_session* icq_find_local_user(uint32_t num, int create);
icq_session* icq_session_next(icq_session* s);
int icq_remove_session_hash(icq_session* s);
uint32_t icq_our_external_ip();

// Contacts.
icq_contact* icq_find_contact(icq_contact* list, uint32_t num);
icq_contact* icq_add_contact(icq_contact** list, uint32_t num);
void icq_remove_contacts(icq_contact** list);
int icq_contact_status_change(icq_session* s, uint32_t num, int status);
int icq_contact_extended_info(icq_session* s, uint32_t num, uint32_t ip, uint32_t real_ip, int port, int flag);
const char* icq_ip_addr(uint32_t value); // dotted text, "" for 0; two buffers in turn

// Building packets. Appends return the new length, 0 when it would pass 512.
icq_udp_packet* icq_new_udp_packet(icq_session* s, int command, int step);
int icq_udp_packet_append32(icq_udp_packet* p, uint32_t v);
int icq_udp_packet_append16(icq_udp_packet* p, uint32_t v);
int icq_udp_packet_append8(icq_udp_packet* p, const void* bytes, int count);
int icq_udp_packet_replace32(icq_udp_packet* p, uint32_t v, int offset); // 0 beyond the length
int icq_udp_packet_replace16(icq_udp_packet* p, uint32_t v, int offset);
int icq_udp_packet_replace8(icq_udp_packet* p, const void* bytes, int count, int offset);
// Little-endian readers of a decoded packet: 1, or 0 when the field is not inside its length.
int icq_read32(const icq_udp_packet* p, int offset, uint32_t* out);
int icq_read16(const icq_udp_packet* p, int offset, uint32_t* out);
int icq_read8(const icq_udp_packet* p, int offset, uint32_t* out);
uint32_t icq_checkcode(icq_udp_packet* p, uint32_t r1_random, uint32_t r2_random); // writes it at 20
int icq_encrypt_packet(icq_udp_packet* p); // 0 when no random value could be had

// Sending and the queue.
int icq_send_udp_packet(icq_udp_packet* p);
int icq_queue_udp_packet(icq_udp_packet* p);
void icq_process_queue();
icq_udp_packet* icq_queue_find(uint32_t num, int seq);
void icq_dequeue_udp_packet(icq_udp_packet* p);
int icq_kill_queue();
int icq_queue_size();
void icq_do_keep_alive();
icq_udp_packet* icq_decode_data(const unsigned char* bytes, int length, int ack, icq_session** out);
void icq_free_chain(icq_udp_packet* p);

// Requests to the server; each returns its queued packet, 0 when none was made.
icq_udp_packet* icq_login(icq_session* s, const char* password, int status);
icq_udp_packet* icq_login_1(icq_session* s);
icq_udp_packet* icq_keep_alive(icq_session* s);
icq_udp_packet* icq_contact_list(icq_session* s);
int icq_change_status(uint32_t num, int status);
icq_udp_packet* icq_add_to_list(icq_session* s, uint32_t num);
icq_udp_packet* icq_info_req(icq_session* s, uint32_t num);
icq_udp_packet* icq_ack_messages(icq_session* s);
icq_udp_packet* icq_send_text_code(icq_session* s, const char* text);
icq_udp_packet* icq_send_logout_packet(icq_session* s);
icq_udp_packet* icq_send_message(icq_session* s, uint32_t num, int type, const char* text);
int icq_ack(icq_session* s, int seq);
// 1 sent directly, -1 through the server, 0 not sent (the session's error text says why).
int icq_send_icq_message(uint32_t own, uint32_t num, const char* text, uint32_t* direct, int* seq);

// Incoming: one datagram; 0 when refused.
int icq_incoming_udp_data(const unsigned char* bytes, int length);

// Direct connections: packets on a TCP stream, each behind its 16-bit
// little-endian length. A record lives only inside the call that built it.
constexpr int ICQ_TCP_INIT = 26;
constexpr int ICQ_TCP_MIN_MESSAGE = 35;
struct icq_tcp_packet {
    int length;
    uint32_t num; // the owning session's number
    int size;
    unsigned char* data;
};
int icq_tcp_packet_append32(icq_tcp_packet* p, uint32_t v);
int icq_tcp_packet_append16(icq_tcp_packet* p, uint32_t v);
int icq_tcp_packet_append8(icq_tcp_packet* p, const void* bytes, int count);
int icq_tcp_packet_replace32(icq_tcp_packet* p, uint32_t v, int offset); // 0 beyond the length
void icq_free_tcp_packet(icq_tcp_packet* p);
// A message (2030) or acknowledgement (2010); it uses up one of the contact's direct sequences.
icq_tcp_packet* icq_new_tcp_packet(icq_session* s, icq_contact* c, int command, int type, int flags, const char* text);
int icq_send_tcp_packet(int chan_id, const icq_tcp_packet* p); // 1 when length and packet were both queued
int icq_tcp_init(icq_session* s, uint32_t num, int mode);
int icq_tcp_msg(icq_session* s, uint32_t num, int type, const char* text, uint32_t* direct, int* seq);
int icq_tcp_ack(icq_session* s, icq_contact* c, int seq);
int icq_connect_contact(icq_session* s, icq_contact* c);
// One framed packet from a direct channel whose peer is at peer_ip (the
// module's form of an address). The number learnt from an init packet (> 1)
// becomes the channel's remote number; 1 handled, 0 ignored.
int icq_tcp_data(int chan_id, const unsigned char* bytes, int length, uint32_t local, uint32_t remote, int mode,
                 uint32_t peer_ip);
void icq_tcp_close(int chan_id, uint32_t local, uint32_t remote, int mode);
uint32_t icq_addr_of_octets(const unsigned char* octets); // the module's form of an IPv4 address
