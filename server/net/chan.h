// Channels: the server's record of one socket (a listener, an accepted
// connection or a connection the server opened), the channel list, the main
// listening ports and their accept loop, outgoing connects with non-blocking
// name lookup, buffered input and output, orderly and hard closes, and the
// once-a-second idle rules.
//
// Records are never freed inside a loop turn: a close marks the record
// (to_free) and the idle sweep of chan_idle unlinks and frees it. Code
// outside the network layer keeps a channel's id and finds it with chan_find.
#pragma once

#include "safe.h"
#include "ssl.h"
#include "web.h"

#include <cstdint>
#include <cstdio>

// Above every descriptor the system hands out (its own ceiling, nr_open, is
// at most 2^20): a channel's socket is below it, or it, meaning none.
constexpr int CHAN_NO_SOCKET = 1 << 20;
constexpr int CHAN_OUT_SMALL = 1000;
constexpr int CHAN_CIN_SMALL = 2000;
constexpr int CHAN_MAX_PORTS = 100;
constexpr int CHAN_FIRST_ID = 1000;

// Channel kinds (field type).
enum chan_kind {
    CHAN_BAD = 0,
    CHAN_HTTP = 1,
    CHAN_NNTP = 2,
    CHAN_TO_MASTER = 3,
    CHAN_TO_SLAVE = 4,
    CHAN_USER = 5,
    CHAN_LISTEN = 6,
    CHAN_EMAIL = 7,
    CHAN_SMTP = 8,
    CHAN_WEB_REQUEST = 9,
    CHAN_EMAIL_POP_AUTH = 10,
    CHAN_CHECK_EMAIL = 11,
    CHAN_ICQ = 12,
    CHAN_JABBER_OUT = 13,
    CHAN_JABBER_IN = 14,
    CHAN_NUM_KINDS = 15
};
extern const char* const chan_type_name[CHAN_NUM_KINDS];

// One chat room or talk session the channel's user is bound to.
struct chan_presence {
    int talk;
    int hid;
    int gid;
    chan_presence* next;
};

struct chan;
struct chan_file;
struct lib_file_version;
struct MFILE;
typedef chan* (*chan_cb)(chan* c);
typedef void (*chan_wait_cb)(chan* c, int ok, const char* text);
typedef void (*chan_deliver_cb)(chan* c);

struct chan {
    // What the wait loop looks at in every channel on every turn, together,
    // so that idle channels cost it one cache line each.
    chan* next;
    ssl_conn* ssl;
    int socket;                      // CHAN_NO_SOCKET when none
    int sending;                     // bytes are queued
    int shutting_down;
    int connecting;
    int64_t list_seq;                // order of linking: the list runs from the highest
    int loop_mark;                   // on the loop's list of channels to look at (index + 1)
    int out_held;                    // part of its queue waits for storage syncs (holds below)
    int64_t out_sent;                // bytes of its queue written so far
    int64_t out_free_to;             // held: the bytes before this count may go
    long hold_batch[2];              // the syncs its queue waits for, oldest first,
    int64_t hold_end[2];             // each holding the bytes up to its end
    long hold_own;                   // a sync its own request's answer waits for, 0 none
    int64_t out_synced_to;           // the bytes before this count report only what is on disk
    int loop_fd;                     // socket the loop waits on for it (+ 1), 0 none
    int sock_lost;                   // its socket closed; no longer counts for admission
    int64_t head_since;              // first byte of a request head not yet complete, 0 none
    // Buffers come with use and go when done: a connection that only holds
    // a request (one of many thousands) keeps none of them.
    char* out;                       // heap block; null when nothing is queued
    int outsize;
    char* cin;                       // heap block (chan_cin_make), terminated at cinlen; null when idle
    int cinsize;                     // capacity without the terminating byte
    char* body;                      // current request body (content-length bytes and a 0), owned
    int cinlen;
    chan_presence* presence;
    int listening;                   // holds the user's pending update request
    int body_at;
    int outat;
    int outlen;
    int type;                        // chan_kind
    int port;                        // bound port of a listener; 0 otherwise
    int listen_tried;
    int incoming;
    int local_port;                  // port of the listener that accepted it
    int code;
    int have_head;                   // head parsed, request not finished
    int keepalive;
    int read_paused; // input left unread until the owner resumes (EOF is not seen meanwhile)
    int64_t shutdown_time;
    int owe_callbacks;               // user clean-up flag of a close still waiting for its socket
    int to_free;
    int connect_failed;
    int is_halvex_client;
    int client_version;
    int server_version_required;
    int remote_server_version_required;
    int slave_version;
    int master_version;
    int update_request;
    int client_listens;
    chan_cb read_cb;
    chan_cb write_cb;
    chan_cb close_cb;
    ::head* head_space;              // owned parsed head (chan_head_space); null between requests
    ::head* head;                    // head_space while a request is handled
    int host_id;
    int is_slave;
    int nntp_slot;
    int id;
    int64_t last_active;
    int64_t last_read;
    int64_t last_write;
    int64_t created;
    int waiting;                     // the request waits for another server
    int64_t wait_deadline;           // 0: never
    char* wait_text;                 // owned
    chan_wait_cb wait_cb;
    chan_wait_cb wait_finish_cb;
    int wait_show;
    int64_t web_request_deadline;
    int web_request_id;
    int web_request_ctx;
    web_request_cb_fn web_request_cb;
    chan_deliver_cb deliver_cb;
    int web_request_done;
    void* uinfo;                     // logged-in user record; not owned
    void* user;                      // user record of the request; not owned
    uint64_t token_num;              // session token of the request's user; 0 none
    int login_hid, login_uid;        // session the last check found (login_uid 0: none)
    void* msg_data;                  // owned parked delivery data
    int msg_data_kind;
    int proto_state;
    void* proto_data;                // owned by the job that drives the channel
    int lookup_pending;
    int lookup_port;
    int raw_events;                  // exceptions go to close_cb; no idle time-outs
    int peer_version;
    int icq_state[3];
    int wait_detached;
    int told_new_version;
    int time_diff;
    int ssl_listen;
    int ssl_more;
    int is_msie;
    int write_shut;
    int use_ssl;
    void* jabber;
    char remote_ip[100];
    char remote_host[100];
    // An outgoing SSL peer known by its certificate: the SHA-256 of that
    // certificate in lower-case hex, which alone decides; empty for the usual checks.
    char ssl_pin[65];
    web_head_state head_state;       // where the search for the current head's end stands
    int log_in_line, log_out_line;   // data-log masking state where the last piece ended
    // Fairness: the peer's address as it is counted, and whether a whole head came.
    unsigned char share_key[16];     // tcp_peer_key of an accepted connection
    int share_counted;               // holds one of its address's connections
    int head_seen;                   // a complete request head has arrived
    // Accepted by a listener whose peer opens first (a stream header, an ICQ
    // peer saying who it is): set
    // until it has, closed after socket_head_expire, and as silent as an idle
    // web connection when room is made.
    int opening_due;
    chan_file* out_file;             // a file whose rest goes out behind the queue, a window at a time
};

// Creation, list and look-up.
chan* chan_new(int admission);       // zero-filled record not yet in the list; null when refused
int chan_can_add(int admission);     // 1 when the admission class allows one more channel
int chan_max_allowed();              // min(max_chans, the descriptors relocation can hand out)
int chan_max_outgoing_above_normal(); // 100
void chan_add(chan* c);              // links at the head of the list
chan* chan_getlist();
int chan_get_num_chans();            // records allocated and not yet freed
chan* chan_find(int id);
chan* chan_findhost(int host_id);
void chan_sethost(chan* c, int host_id);
void chan_for_each_slave(void (*fn)(chan* c));
void chan_setcode(chan* c, int code);
int chan_getcode(chan* c);
void chan_run(int ms);               // one turn of the wait loop over the list

// Listening and accepting.
int chan_init();                     // sockets start-up and one listener per plain and SSL port; 1
void chan_parse_ports(int which);    // 0 plain, 1 SSL, 2 both: port lists from the settings
chan* chan_create_main(int port, int ssl);
int chan_try_listen2(chan* c, const char* service); // 1 listening or nothing to do, 0 failed
int chan_try_listen(chan* c);
void chan_main_check();              // retries every main listener without a socket
int chan_main_listen_stop(chan* c);  // hard-closes a listener's socket; 1
void chan_recheck_ini_vals();        // listeners in line with the port settings after a reload
chan* chan_listen_read(chan* c);     // read callback of the main listeners: the accept loop
void chan_bad_ip_message_and_close(int sock);
int chan_inc_tot_accepted();         // 1
int chan_main_listening();           // 1 when the main web port is open
int chan_main_closed_port();         // a web or secure port that does not accept, else 0
// Port lists (for the status pages): count and the ports or listeners.
int chan_main_port_count(int ssl);
const int* chan_main_ports(int ssl);
chan* const* chan_main_listeners(int ssl);

// Outgoing connections.
int chan_tcp_openx(chan* c, const char* host, int port, int use_ssl); // 1 started (maybe after a lookup), 0 failed
void chan_lookup_cb(int id, const char* host, const char* address);

// Listings and accessors.
void chan_status_log(printf_fn pr, int with_accepted);
void chan_debug(printf_fn pr);
int chan_log_data(const chan* c);    // 1 for the kinds whose traffic is logged
char* chan_server_certificate_name(char* bf);  // bf of 5000 bytes
char* chan_server_private_key_name(char* bf);
const char* chan_remote_ip(chan* c);
const char* chan_remote_host(chan* c);
const char* chan_my_ip(chan* c);
// Traffic text made safe for the data log in place: values of Authorization
// and Cookie lines and push tokens become '*'. The state (0 at the start of
// a line) carries a line cut between two pieces into the next piece.
void chan_mask_traffic(char* text);
void chan_mask_traffic2(char* text, int* state);
bool chan_traffic_has_secret(const char* text); // whether chan_mask_traffic would change it

// Input.
int chan_readin(chan* c);            // one read into cin: 1 go on, 0 closed or refused
int chan_growin(chan* c);            // 1 grown, 0 at the size limit
// An input block of CHAN_CIN_SMALL bytes for c when it has none (cinlen 0,
// empty text); its input otherwise.
char* chan_cin_make(chan* c);
void chan_out_release(chan* c);     // gives back the send block, queued or not
void chan_cin_release(chan* c);      // gives back an empty input block
// The parsed-head record of c, made (zeroed) when it has none.
::head* chan_head_space(chan* c);
void chan_head_release(chan* c);     // clears and gives back the record; head too when it pointed there
int64_t chan_max_in_bytes();         // max_tcp_data_size
int chan_lines(chan* c, int (*fn)(chan* c, char* line)); // complete lines to fn (0 from fn stops); 1
void chan_instart(chan* c);
int chan_ingetc(chan* c);            // next body byte as a signed char value; 0 without body
int chan_inpeekc(chan* c);
int chan_feof(chan* c);

// Output.
int chan_send(chan* c, const char* bytes, int len); // 1 queued, 0 refused
// The same for two pieces sent one after the other, queued together.
int chan_send2(chan* c, const char* bytes, int len, const char* more, int more_len);
int chan_printf(chan* c, const char* fmt, ...) KESTRUM_PRINTF(2, 3);
void chan_set_cur_chan(chan* c);
int chan_cur_printf(const char* fmt, ...) KESTRUM_PRINTF(1, 2);
int chan_cur_print(const char* text);
int chan_out_size(const chan* c);    // queued bytes
int64_t chan_out_left(const chan* c); // room left under max_tcp_data_size
chan* chan_write(chan* c);           // write callback: one write of the queue
// What is answered waits until the writes it answers for are on disk. The
// storage layer numbers its syncs: while batch b is the newest not yet on
// disk, every byte a channel queues waits for it (0: nothing waits); once
// batches up to b are on disk, the bytes that waited for them go. Channels
// gone in between are skipped.
void chan_hold_for(long b);
long chan_hold_batch();
// The same for c alone: what c queues from now on waits for batch b (a
// write that only its own request's answer reports); other channels go on.
void chan_hold_own(chan* c, long b);
void chan_release_to(long b);
// What c has queued so far reports only writes already on disk, or none of
// this server's: it waits for no batch through chan_hold_for (an own hold
// and the holds of bytes queued before it still apply). Bytes queued after
// the call wait as usual.
void chan_queued_is_synced(chan* c);
// What c has queued so far waits from now on for the batches it would wait
// for if written now, not for those that gather before its next write.
void chan_hold_queued(chan* c);
// 1 while every byte c has queued waits for a sync: nothing can be written
// until chan_release_to lets some go (and marks c), so no write is wished.
int chan_out_all_held(const chan* c);
void chan_send_tomuchmsg_and_close(chan* c);
// One write straight away, through the channel's secure session when it has one; for a last page before closing.
int chan_write_now(chan* c, const char* bytes, int len);
void chan_send_and_close(chan* c, const char* text);

// Output read from a file as the socket takes it: at most a window of it is
// queued at a time, refilled as the queue drains. The next request on the
// connection is taken once the whole file is queued. A file that changes
// while it is sent (size or modification time of the open file) or cannot be
// read ends the connection: the peer sees a short reply, never two versions.
constexpr int CHAN_FILE_WINDOW = 256 * 1024;
// Queues the head, then len bytes of the open file h from pos on; h was at
// version v when the head was made and belongs to the channel from here on.
// 1, or 0 when refused (h closed).
int chan_send_file(chan* c, const char* head, int head_len, MFILE* h, int64_t pos, int64_t len,
                   const lib_file_version& v, const char* name);
// The same from an untracked stream (real_fdup) that the channel takes over
// (closed when refused; null when len is 0).
int chan_send_file_held(chan* c, const char* head, int head_len, FILE* held, int64_t pos, int64_t len,
                        const lib_file_version& v, const char* name);
// Tops the window up; once the queue is empty, a plain connection takes the
// file straight from the disk instead (sendfile). resume: the next request
// is taken once all of the file is out or queued.
void chan_file_fill(chan* c, int resume);
void chan_file_release(chan* c);          // closes the file of a channel that no longer sends it
// Room for n more bytes behind the queue (not yet counted in outlen), null
// when refused; exact: a block of just the room needed, at least a window.
char* chan_out_reserve(chan* c, int64_t n, int exact);
// The memory that output queues hold, for the statistics log.
void chan_out_status_log(printf_fn pr);

// Closing and freeing.
int chan_shutdown(chan* c, int by_us);   // 1 closed, 0 still closing
int chan_close2(chan* c, int clear_user, int hard, int by_us); // 1 closed, 0 deferred
int chan_close(chan* c, int by_us);
void chan_do_close_by(chan* c, int by_us); // closes unless shutting down, then close_cb
void chan_do_close(chan* c);
void chan_do_close_by_them(chan* c);
void chan_do_callbacks(chan* c);     // deferred work of a close whose socket has now closed
void chan_free_ssl(chan* c);
void chan_free(chan* c);             // frees a record that is not in the list
void chan_exit();                    // shutdown: hard-closes and frees every channel, no callbacks
void chan_idle();                    // once a second: listeners, time-outs, sweep
void chan_waiting(chan* c);          // wait time-out of one channel
void chan_timeout(chan* c);          // time-out of one outgoing request

// What the channel layer asks of the process around it; null entries count as 0.
struct chan_hooks {
    int (*freeing)();                // shutdown frees everything: output is dropped
    void (*user_clear)(chan* c);     // unbinds the channel's user, rooms and talks
    void (*release)(chan* c);        // frees what later subsystems hung on the record
    int (*peer_server)(const char* ip); // the address is another server's (hosts.dat)
    // Masks secrets of a later subsystem's protocol in a copy of traffic for the data log.
    void (*mask_traffic)(const chan* c, char* text);
};
void chan_set_hooks(const chan_hooks* h); // null: none

// Fairness between clients. An accepted connection holds one share of its
// remote address (max_chans_per_ip) until its socket closes; loopback's
// 127.0.0.1 and ::1, other servers and admin_from hold none. Over 90% of
// the channel cap, a new connection closes the idle one without a login
// that has been idle longest.
void chan_share_release(chan* c);    // c's socket is gone: its address holds one less
int chan_shares_held(const char* ip); // connections counted for an address text
// The same limit for a socket another listener accepted into c: 1 admitted
// (and counted when its address counts), 0 refused (counted as refused; the
// caller tells the peer and closes).
int chan_share_admit(chan* c, int s);
// Over 90% of the channel cap: closes the silent accepted connection idle
// longest (no login, or an opening still due) for the new socket s, unless
// s's address is over its share and is refused anyway.
void chan_make_room_for(int s);
// Counters of the statistics line, since the last periodic one.
enum chan_fair_kind { CHAN_FAIR_REFUSED, CHAN_FAIR_NO_HEAD, CHAN_FAIR_EVICTED, CHAN_FAIR_HELD_ENDED, CHAN_FAIR_KINDS };
void chan_fair_note(int kind);
int chan_fair_count(int kind);
