// Jabber server-to-server streams: stream records on channels, the listener,
// outgoing connects, dialback, the dispatch of received stanzas, the queue of
// stanzas waiting for a stream, stanza errors and incoming messages. The
// transport side (transport users, contacts, presence, registration) is
// called from here through jabber_int.h and calls in through this header.
#pragma once

#include "jabber_xml.h"

#include <cstdint>

struct chan;

// One domain a peer claimed on an accepted stream by db:result: a stanza is
// admitted only from a domain proved on the stream it arrives on.
struct jabber_claim {
    char* domain;
    int verified;
    jabber_claim* next;
};

// The state of one stream, hung on its channel (chan::jabber) and freed with it.
struct jabber_info {
    iksparser* parser;     // hook jabber_s_packet with this record
    struct chan* chan;     // the channel that carries the stream
    int header_sent;
    char* host;            // remote domain: connect target, or latest db:result from
    int outgoing;          // 1 opened by us, 0 accepted
    unsigned int host_hash;
    int verified;          // outgoing: proved by db:result valid; accepted: host proved
    char* dialback_key;    // outgoing only, made on first need
    char* stream_id;
    jabber_claim* claims;  // accepted only: every domain claimed, newest first
    int64_t unparsed;      // bytes read since the last complete packet
    int packets;           // packets the parser has handed on
};

// ---- Streams ----
chan* jabber_s_listen_read(chan* l);
chan* jabber_s_listen_close(chan* l);
void jabber_s_listen_accept(int port, int s);
int jabber_server_connect(const char* domain); // 1 a connection is under way
chan* jabber_s_read(chan* c);
// Parser hook: hands each packet (type, node) on, then deletes the node.
void jabber_s_packet(jabber_info* ji, int type, iks* node);
chan* jabber_s_close(chan* c);
int jabber_send(chan* c, const char* text);    // result of chan_send
int jabber_printf(chan* c, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void jabber_iks_write(jabber_info* ji, iks* x, int header_mode);
void jabber_iks_write_and_free(jabber_info* ji, iks* x);
iks* jabber_new_server_stream();
int jabber_error(jabber_info* ji, const char* text); // 1
int jabber_check_attrib(iks* x, const char* name, const char* value);
int jabber_check_attrib_with_error(jabber_info* ji, iks* x, const char* name, const char* value);
// need_verified: accepted streams count as verified for d only when d itself
// was proved on them.
chan* jabber_server_find_chan_do(const char* domain, int need_verified, int need_incoming, int need_outgoing);
const char* jabber_server_host_fix(const char* domain);
jabber_info* jabber_info_new(chan* c, iksStreamHook* hook, int outgoing);
void jabber_info_free(jabber_info* ji);
void jabber_add_server_chan(chan* c);
void jabber_server_chans_free(); // the list entries, not their channels
int jabber_server_chans_count();
// The data log's copy of a stream's traffic without passwords and dialback keys.
void jabber_mask_traffic(const chan* c, char* text);
// The listening channel: opened and re-opened on port changes by the idle step.
void jabber_s_listen_check();
int jabber_s_listen_port(); // port of the listening channel, 0 none
int jabber_s_closed_port(); // the server-to-server port while gateways are on and it does not accept, else 0

// ---- Dialback and dispatch ----
void jabber_s_packet_do(jabber_info* ji, int chan_id, int type, iks* x);
// 1 when d was proved on accepted stream ji.
int jabber_claim_verified(const jabber_info* ji, const char* domain);

// ---- Outgoing queue ----
// owned 1: the node is the queue's from here on; 0: the caller keeps it.
void jabber_server_send(const char* domain, iks* x, int owned);
void jabber_server_send_do(const char* domain, iks* x, int need_verified, int owned);
void jabber_server_pending_connect();        // one pass, once a second
int jabber_server_pending_count();           // records waiting
void jabber_server_pending_free_all();       // shutdown: dropped unsent

// ---- Stanza checks, errors, messages ----
void jabber_stanza_error(jabber_info* ji, iks* x, int code, const char* fmt, ...) __attribute__((format(printf, 4, 5)));
int jabber_server_check_done_dialback(jabber_info* ji, iks* x);
int jabber_check_packet_ok(jabber_info* ji, iks* x, ikspak* pak);
int jabber_user_to_uid(const char* jabber_user);
// The translated text for a gateway domain this server could not reach (bf of size bytes).
void jabber_could_not_connect_text(char* bf, int size, const char* domain);
int jabber_reject_from(const char* name);
void jabber_server_message(jabber_info* ji, iks* x, ikspak* pak);
// err: 5000 bytes. 1 handled, 0 refused with the reason in err.
int jabber_server_message_do(iks* x, ikspak* pak, char* err, int could_not_connect, int delayed);
// The domain an admitted stanza came from: where answers to it go (an
// accepted stream may carry several proved domains, its host is the latest).
const char* jabber_stanza_domain(const jabber_info* ji, const ikspak* pak);

// ---- Small services ----
const char* jabber_domain();
char* jabber_create_dialback_or_id_key(); // owned (d_free): 50 of 0-9A-F, from RAND_bytes
unsigned int jabber_host_hash(const char* domain);
int jabber_remote_server_timeout();       // 15
int jabber_enabled();
