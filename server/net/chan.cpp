#include "chan.h"
#include "chan_accept.h"

#include "cmd.h"
#include "common.h"
#include "dmalloc.h"
#include "dns2.h"
#include "dir.h"
#include "emsg.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "lib_time.h"
#include "safe.h"
#include "tcplib.h"
#include "tcplib_wait.h"
#include "timer.h"
#include "tpl.h"

#include <arpa/inet.h>
#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>
#include <iterator>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <type_traits>

static_assert(std::is_trivial_v<chan>, "channels are zero-filled blocks of the tracked allocator");

const char* const chan_type_name[CHAN_NUM_KINDS] = {
    "bad",   "http",           "nntp",        "to master", "to slave", "user",
    "listen", "email",         "smtp",        "web request", "email_pop_auth", "check_email",
    "icq",   "jabber_server_outgoing", "jabber_server_incoming"};

namespace {

constexpr int OUTGOING_ABOVE_NORMAL = 100;
constexpr int OUT_SMALL_CAP = CHAN_OUT_SMALL - 1;
constexpr int CIN_SMALL_CAP = CHAN_CIN_SMALL - 1;

struct port_list {
    int ports[CHAN_MAX_PORTS];
    chan* chans[CHAN_MAX_PORTS];
    int count;
};

// An address's connections as counted for its share.
struct share_key {
    unsigned char b[16];
    bool operator==(const share_key& o) const { return !memcmp(b, o.b, sizeof b); }
};
struct share_hash {
    size_t operator()(const share_key& k) const {
        uint64_t x, y;
        memcpy(&x, k.b, 8);
        memcpy(&y, k.b + 8, 8);
        return std::hash<uint64_t>{}(x * 0x9e3779b97f4a7c15ULL ^ y);
    }
};
struct share {
    int held;
    int64_t told; // when its refusal was last logged
};

struct chan_state {
    chan* clist = nullptr;
    int num_chans = 0;
    int chan_id_count = CHAN_FIRST_ID;
    int tot_accepted = 0;
    int accepted_total = 0;
    chan* cur_chan = nullptr;
    port_list plain{};
    port_list ssl{};
    chan_hooks hooks{};
    char my_ip[100] = "";
    // Linked channels by id.
    std::unordered_map<int, chan*> by_id;
    int64_t list_seq = 0;
    // The heap block of the last reply that went out, kept for the next:
    // a busy server sends one reply after the other, mostly of a size.
    char* spare_out = nullptr;
    int64_t spare_cap = 0;
    char* spare_cin = nullptr; // an input block of the small size
    head* spare_head = nullptr; // cleared
    std::unordered_map<share_key, share, share_hash> shares;
    int fair[CHAN_FAIR_KINDS] = {};
};
chan_state C;

constexpr int64_t SPARE_OUT_MAX = 256 * 1024;

// A send block of at least cap bytes.
char* out_block(int64_t cap) {
    if (C.spare_out && C.spare_cap >= cap) {
        char* p = C.spare_out;
        C.spare_out = nullptr;
        return p;
    }
    return static_cast<char*>(d_malloc_nozero(cap));
}

// Gives back a channel's send buffer; the built-in area is not a block. A
// kept block is known by the capacity its channel used, which is at most
// what it has.
void out_release(chan* c) {
    char* p = c->out;
    c->out = nullptr;
    if (!p) return;
    int64_t cap = c->outsize;
    if (cap > SPARE_OUT_MAX || (C.spare_out && C.spare_cap >= cap)) {
        d_free(p);
        return;
    }
    if (C.spare_out) d_free(C.spare_out);
    C.spare_out = p;
    C.spare_cap = cap;
}

port_list& ports_of(int ssl) { return ssl ? C.ssl : C.plain; }

int freeing() { return C.hooks.freeing && C.hooks.freeing(); }

void user_clear(chan* c) {
    if (C.hooks.user_clear) C.hooks.user_clear(c);
}

// Sizes held in int fields: the setting may say more than a block can hold.
int in_limit() {
    int64_t m = chan_max_in_bytes();
    return m > INT_MAX - 2 ? INT_MAX - 2 : static_cast<int>(m);
}

void lower(char* s) { strlwr(s); }

// Copies traffic into a big ring slot, masked, and writes one data-log line.
void log_traffic(chan* c, int* state, const char* fmt, const char* bytes, int n) {
    if (!chan_log_data(c) || !gmsg_log_enabled(LOG_TCP_DATA)) return;
    char* bf = get_big_tmp_bf();
    int k = n < BIG_TMP_BF_SIZE - 1 ? n : BIG_TMP_BF_SIZE - 1;
    memcpy(bf, bytes, static_cast<size_t>(k));
    bf[k] = 0;
    chan_mask_traffic2(bf, state);
    if (C.hooks.mask_traffic) C.hooks.mask_traffic(c, bf);
    cdmsg(fmt, c->id, n, bf);
}

void parse_ports_do(port_list& l, int main_setting, int extra_setting) {
    l.ports[0] = static_cast<int>(ini_get_int(main_setting));
    l.count = 1;
    char bf[5000];
    ncpy(bf, ini_get(extra_setting), 4999);
    char* save = nullptr;
    for (char* t = strtok_r(bf, " \t\r\n", &save); t; t = strtok_r(nullptr, " \t\r\n", &save)) {
        int p = atoi(t);
        if (p <= 0) continue;
        bool have = false;
        for (int i = 0; i < l.count && !have; i++) have = l.ports[i] == p;
        if (have) continue;
        if (l.count >= CHAN_MAX_PORTS) {
            wmsg("More than %d ports given; port %d is not used\n", CHAN_MAX_PORTS, p);
            continue;
        }
        l.ports[l.count++] = p;
    }
}

bool port_in(const port_list& l, int port) {
    for (int i = 0; i < l.count; i++)
        if (l.ports[i] == port) return true;
    return false;
}

void recheck_do(port_list& l, int ssl) {
    int n = l.count;
    chan_parse_ports(ssl);
    int i = 0;
    while (i < n) {
        chan* c = l.chans[i];
        if (port_in(l, c->port)) {
            imsg("Still ok listening on port %d\n", c->port);
            i++;
            continue;
        }
        imsg("Don't need to listen on port %d anymore\n", c->port);
        chan_main_listen_stop(c);
        c->to_free = 1;
        l.chans[i] = l.chans[n - 1];
        n--;
    }
    for (int k = 0; k < l.count; k++) {
        int p = l.ports[k];
        bool have = false;
        for (int j = 0; j < n && !have; j++) have = l.chans[j]->port == p;
        if (have) {
            imsg("Still have channel listening on port %d\n", p);
        } else {
            imsg("Need to create new channel for listening on port %d\n", p);
            l.chans[n++] = chan_create_main(p, ssl);
        }
    }
}

// A failed outgoing connect after the lookup stage: no socket, closed with
// its failure report.
void fail_outgoing(chan* c) {
    c->connect_failed = 1;
    c->socket = CHAN_NO_SOCKET;
    chan_free_ssl(c);
    c->to_free = 1;
    chan_do_close(c);
}

int body_len(const chan* c) { return c->head ? c->head->content_length : 0; }

void report_failure(chan* c, const char* text) {
    if (!c->web_request_done && c->web_request_cb)
        c->web_request_cb(c->web_request_id, c->web_request_ctx, 0, 1, lang_get(text), nullptr);
    c->web_request_done = 1;
    c->type = CHAN_BAD;
}

// ---- Fairness ----

// Whether the peer of s holds a share of its address, with the address.
bool share_counts(int s, share_key* k) {
    if (!tcp_peer_key(s, k->b) || tcp_key_is_loopback_one(k->b)) return false;
    const char* admin = ini_get(INI_admin_from);
    if (admin[0] && lib_ip_from_match(s, admin)) return false;
    char ip[46];
    return !(C.hooks.peer_server && C.hooks.peer_server(tcp_key_text(k->b, ip, sizeof ip)));
}

bool share_admits(const share_key& k) {
    int64_t most = ini_get_int(INI_max_chans_per_ip);
    if (most <= 0) return true;
    auto it = C.shares.find(k);
    return it == C.shares.end() || it->second.held < most;
}

void share_take(chan* c, const share_key& k) {
    memcpy(c->share_key, k.b, sizeof k.b);
    c->share_counted = 1;
    C.shares[k].held++;
}

// Counted and logged once a minute; the caller tells the peer.
void share_note_refusal(const share_key& k) {
    chan_fair_note(CHAN_FAIR_REFUSED);
    share& e = C.shares[k];
    int64_t now = time_now();
    if (!e.told || e.told + 60 <= now) {
        e.told = now;
        char ip[46];
        pmsg("Refusing connections from [%s]: it holds %d, the most one address may (max_chans_per_ip)\n",
             tcp_key_text(k.b, ip, sizeof ip), e.held);
    }
}

// Told, never a silent close.
void share_refuse(int s, const share_key& k) {
    share_note_refusal(k);
    cmd_show_and_close(s, "toomany.htm");
}

// An accepted web connection between requests that no login holds, or one
// whose opening (a stream header) is still due. One that did something in
// the last two seconds is not idle yet: its request may still wait unread.
bool idle_without_login(const chan* c, int64_t now) {
    if (!c->incoming || c->socket == CHAN_NO_SOCKET || c->shutting_down || c->raw_events || c->out ||
        c->last_active + 2 > now)
        return false;
    if (c->opening_due) return true;
    return c->type == CHAN_HTTP && !c->have_head && !c->waiting && !c->login_uid && !c->uinfo && !c->listening &&
           !c->presence;
}

// What an accepted connection has not done yet that it must do within
// socket_head_expire of opening, as the log says it; null when nothing is due.
const char* opening_missing(const chan* c) {
    if (!c->incoming || c->raw_events) return nullptr;
    if (c->type == CHAN_HTTP && !c->have_head && !c->head_seen) return "sent no complete request head";
    if (c->opening_due) return c->type == CHAN_ICQ ? "not introduced itself" : "opened no stream";
    return nullptr;
}

// Over 90% of the cap, the connection idle longest without a login goes
// for the new one.
void make_room() {
    int64_t most = chan_max_allowed();
    int64_t held = C.num_chans - tcp_chans_closed();
    if (held * 10 <= most * 9) return;
    int64_t now = time_now();
    chan* pick = nullptr;
    for (chan* c = C.clist; c; c = c->next)
        if (idle_without_login(c, now) &&
            (!pick || c->last_active < pick->last_active || (c->last_active == pick->last_active && c->id < pick->id)))
            pick = c;
    if (!pick) return;
    cmsg("Closing chan %d from [%s] - idle without a login for %d seconds, to make room for a new connection\n",
         pick->id, tcp_remoteip(pick->socket), static_cast<int>(now - pick->last_active));
    chan_fair_close(pick, CHAN_FAIR_EVICTED);
}

void fair_status(printf_fn pr, int reset) {
    const int* f = C.fair;
    pr("Refused %d connections over the per-address limit; closed %d without a request head in time and %d idle "
       "ones to make room; ended %d held requests over the per-login limit\n",
       f[CHAN_FAIR_REFUSED], f[CHAN_FAIR_NO_HEAD], f[CHAN_FAIR_EVICTED], f[CHAN_FAIR_HELD_ENDED]);
    if (!reset) return;
    memset(C.fair, 0, sizeof C.fair);
    // Addresses that hold nothing are kept only while their refusal line stands.
    int64_t now = time_now();
    for (auto it = C.shares.begin(); it != C.shares.end();)
        it = it->second.held <= 0 && it->second.told + 60 <= now ? C.shares.erase(it) : std::next(it);
}

} // namespace

void chan_make_room_for(int s) {
    share_key k;
    if (share_counts(s, &k) && !share_admits(k)) return; // refused anyway: it closes nobody
    make_room();
}

void chan_share_release(chan* c) {
    if (!c->share_counted) return;
    c->share_counted = 0;
    share_key k;
    memcpy(k.b, c->share_key, sizeof k.b);
    auto it = C.shares.find(k);
    if (it == C.shares.end() || --it->second.held > 0) return;
    it->second.held = 0;
    if (!it->second.told || it->second.told + 60 <= time_now()) C.shares.erase(it);
}

int chan_share_admit(chan* c, int s) {
    share_key key;
    if (!share_counts(s, &key)) return 1;
    if (!share_admits(key)) {
        share_note_refusal(key);
        return 0;
    }
    share_take(c, key);
    return 1;
}

int chan_shares_held(const char* ip) {
    sockaddr_storage st{};
    auto* v4 = reinterpret_cast<sockaddr_in*>(&st);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&st);
    if (inet_pton(AF_INET, ip, &v4->sin_addr) == 1) st.ss_family = AF_INET;
    else if (inet_pton(AF_INET6, ip, &v6->sin6_addr) == 1) st.ss_family = AF_INET6;
    share_key k;
    if (!tcp_addr_key(reinterpret_cast<sockaddr*>(&st), k.b)) return 0;
    auto it = C.shares.find(k);
    return it == C.shares.end() ? 0 : it->second.held;
}

void chan_fair_note(int kind) {
    if (kind >= 0 && kind < CHAN_FAIR_KINDS) C.fair[kind]++;
}

int chan_fair_count(int kind) { return kind >= 0 && kind < CHAN_FAIR_KINDS ? C.fair[kind] : 0; }

void chan_set_hooks(const chan_hooks* h) { C.hooks = h ? *h : chan_hooks{}; }

// ---- Creation, list and look-up ----

// The descriptors relocation can hand out to listeners and accepted
// connections; those below them stay for files, pipes and outgoing
// connections. 768 under a limit of 1024.
int chan_max_allowed() {
    int64_t m = ini_get_int(INI_max_chans);
    int cap = tcp_fd_limit() - tcp_place_first();
    return m < cap ? static_cast<int>(m) : cap;
}

int chan_max_outgoing_above_normal() { return OUTGOING_ABOVE_NORMAL; }

// A channel whose socket has closed holds nothing but its record until the
// sweep: it does not count.
int chan_can_add(int admission) {
    int held = C.num_chans - tcp_chans_closed();
    switch (admission) {
    case 2:
        return 1;
    case 0:
    case 3:
    case 4:
        return held < chan_max_allowed();
    case 1:
        return held < chan_max_allowed() + chan_max_outgoing_above_normal();
    default:
        return 0;
    }
}

chan* chan_new(int admission) {
    if (!chan_can_add(admission)) {
        wmsg("Too many open channels (%d of %d)\n", C.num_chans, chan_max_allowed());
        return nullptr;
    }
    C.num_chans++;
    chan* c = static_cast<chan*>(d_malloc(static_cast<int64_t>(sizeof(chan))));
    c->socket = CHAN_NO_SOCKET;
    c->id = C.chan_id_count++;
    c->created = c->last_active = c->last_read = c->last_write = time_now();
    dmsg("created chan %d\n", c->id);
    return c;
}

void chan_add(chan* c) {
    dmsg("chan_add\n");
    c->next = C.clist;
    C.clist = c;
    c->list_seq = ++C.list_seq;
    C.by_id[c->id] = c;
    tcp_chan_changed(c);
}

chan* chan_getlist() { return C.clist; }

int chan_get_num_chans() { return C.num_chans; }

chan* chan_find(int id) {
    auto it = C.by_id.find(id);
    return it == C.by_id.end() ? nullptr : it->second;
}

chan* chan_findhost(int host_id) {
    for (chan* c = C.clist; c; c = c->next)
        if (c->host_id == host_id) return c;
    return nullptr;
}

void chan_sethost(chan* c, int host_id) { c->host_id = host_id; }

void chan_for_each_slave(void (*fn)(chan* c)) {
    for (chan* c = C.clist; c; c = c->next)
        if (c->is_slave) fn(c);
}

void chan_setcode(chan* c, int code) { c->code = code; }

int chan_getcode(chan* c) { return c->code; }

void chan_run(int ms) { tcp_waitchans_changed(C.clist, ms); }

// ---- Listening and accepting ----

int chan_init() {
    tcp_raise_fd_limit();
    tcp_startup();
    chan_parse_ports(2);
    for (int i = 0; i < C.plain.count; i++) C.plain.chans[i] = chan_create_main(C.plain.ports[i], 0);
    for (int i = 0; i < C.ssl.count; i++) C.ssl.chans[i] = chan_create_main(C.ssl.ports[i], 1);
    return 1;
}

void chan_parse_ports(int which) {
    if (which == 0 || which == 2) parse_ports_do(C.plain, INI_port, INI_extra_ports);
    if (which == 1 || which == 2) parse_ports_do(C.ssl, INI_ssl_port, INI_extra_ssl_ports);
}

chan* chan_create_main(int port, int ssl) {
    imsg("chan_create_main(%d,%d)\n", port, ssl);
    chan* c = chan_new(2);
    c->port = port;
    c->read_cb = chan_listen_read;
    c->type = CHAN_LISTEN;
    c->host_id = -1;
    c->ssl_listen = ssl;
    chan_add(c);
    chan_try_listen(c);
    return c;
}

int chan_try_listen2(chan* c, const char* service) {
    if (c->socket != CHAN_NO_SOCKET || c->port < 1) return 1;
    const char* kind = c->ssl_listen ? "SSL port" : "port";
    if (c->ssl_listen && !tcp_ssl_has_keys()) {
        // A secure port without a key would take connections and fail every handshake.
        if (!c->listen_tried)
            emsg("Not listening on%s SSL port %d: the server has no private key and certificate\n", service, c->port);
        c->listen_tried = 1;
        return 0;
    }
    imsg("chan_try_listen(%d)\n", c->port);
    int port = c->port;
    int s = tcp_listen(&port, ini_get(INI_bind_address));
    if (s < 0) {
        const char* fmt = "Can not listen on%s socket(%s %d) %s\n";
        if (!c->listen_tried) {
            emsg(fmt, service, kind, c->port, tcperror());
            pmsg("Can not listen on%s %s %d (%s), trying again every second\n", service, kind, c->port, tcperror());
        } else {
            imsg(fmt, service, kind, c->port, tcperror());
        }
        c->listen_tried = 1;
        return 0;
    }
    c->socket = s;
    c->port = port;
    tcp_chan_changed(c);
    const char* fmt = "We are now listening on%s %s %d\n";
    // After a failure the console hears of it too (the info log through pmsg).
    if (c->listen_tried) emsg_log(stringf(fmt, service, kind, port));
    if (c->listen_tried) pmsg(fmt, service, kind, port);
    else imsg(fmt, service, kind, port);
    tmsg(fmt, service, kind, port);
    c->listen_tried = 1;
    return 1;
}

int chan_try_listen(chan* c) { return chan_try_listen2(c, ""); }

void chan_main_check() {
    for (int i = 0; i < C.plain.count; i++) chan_try_listen(C.plain.chans[i]);
    for (int i = 0; i < C.ssl.count; i++) chan_try_listen(C.ssl.chans[i]);
}

int chan_main_listen_stop(chan* c) {
    if (c->socket != CHAN_NO_SOCKET) socket_hard_close(c->socket);
    c->socket = CHAN_NO_SOCKET;
    c->listen_tried = 0;
    return 1;
}

void chan_recheck_ini_vals() {
    recheck_do(C.plain, 0);
    recheck_do(C.ssl, 1);
}

chan* chan_listen_read(chan* l) {
    const char* kind = l->ssl_listen ? "SSL port" : "port";
    dmsg("accept incoming connection\n");
    tcp_set_cmd(stringf("Accept on %s %d", kind, l->port));
    int count = 0;
    for (;;) {
        int unplaced;
        int s = tcp_accept(l->socket, &unplaced);
        if (s < 0 && unplaced >= 0) {
            // Every number the wait can take is in use: said, not a silent close.
            imsg("Rejecting connection - no descriptor free for it (limit %d)\n", tcp_fd_limit());
            cmd_show_and_close(unplaced, "toomany.htm");
            return l;
        }
        if (s < 0) break;
        const char* from = ini_get(INI_connections_from);
        if (from[0] && !lib_ip_from_match(s, from)) {
            chan_bad_ip_message_and_close(s);
            continue;
        }
        count++;
        C.tot_accepted++;
        share_key key;
        const bool counted = share_counts(s, &key);
        if (counted && !share_admits(key)) {
            share_refuse(s, key);
            continue;
        }
        make_room();
        chan* c = chan_new(0);
        if (!c) {
            imsg("Rejecting connection - too many existing connections\n");
            cmd_show_and_close(s, "toomany.htm");
            return l;
        }
        if (counted) share_take(c, key);
        if (l->ssl_listen) {
            dmsg("ssl listen accept\n");
            c->ssl = tcp_ssl_takeover(s, 1);
            if (!c->ssl) {
                // A client that asked for SSL is never answered in the clear.
                dmsg("takeover failed\n");
                cmsg("Closing connection on %s %d from [%s] - SSL could not start\n", kind, l->port, tcp_remoteip(s));
                socket_hard_close(s);
                chan_free(c);
                continue;
            }
            dmsg("takeover ok\n");
            c->use_ssl = 1;
        } else {
            tcp_room_fresh(s); // its answer goes out in the turn it is made
        }
        c->socket = s;
        cmsg("New Connection [%d] to %s %d from [%s]\n", c->id, kind, l->port, tcp_remoteip(s));
        c->incoming = 1;
        c->local_port = l->port;
        dmsg("Chan listen_read, channel %p, socket=%d\n", static_cast<void*>(c), s);
        c->read_cb = web_read;
        c->write_cb = chan_write;
        c->type = CHAN_HTTP;
        c->to_free = 1;
        chan_add(c);
    }
    C.accepted_total += count;
    dmsg("Accepted %d connections (%d total)\n", count, C.accepted_total);
    if (!count) imsg("failed to accept incoming connection\n");
    return l;
}

void chan_bad_ip_message_and_close(int sock) { cmd_show_and_close(sock, "badip.htm"); }

int chan_inc_tot_accepted() {
    C.tot_accepted++;
    return 1;
}

int chan_main_listening() { return C.plain.count > 0 && C.plain.chans[0]->socket != CHAN_NO_SOCKET; }

int chan_main_closed_port() {
    for (const auto* set : {&C.plain, &C.ssl})
        for (int i = 0; i < set->count; i++)
            if (set->chans[i]->socket == CHAN_NO_SOCKET) return set->chans[i]->port;
    return 0;
}

int chan_main_port_count(int ssl) { return ports_of(ssl).count; }
const int* chan_main_ports(int ssl) { return ports_of(ssl).ports; }
chan* const* chan_main_listeners(int ssl) { return ports_of(ssl).chans; }

// ---- Outgoing connections ----

int chan_tcp_openx(chan* c, const char* host, int port, int use_ssl) {
    c->use_ssl = use_ssl;
    c->lookup_pending = 0;
    char h[5000];
    ncpy(h, host ? host : "", 4999);
    ncpy(c->remote_host, host ? host : "", 99);
    if (char* colon = strchr(h, ':')) {
        *colon = 0;
        port = atoi(colon + 1);
    }
    lower(h);
    cmsg("Opening %sconnection to [%s:%d] on chan %d\n", use_ssl ? "SSL " : "", h, port, c->id);
    if (!isip(h)) {
        if (const char* cached = gethostbyname_non_blocking_cache_lookup(h)) {
            imsg("cached lookup [%s]->[%s]\n", h, cached);
            ncpy(h, cached, 4999);
        } else {
            c->lookup_pending = 1;
            c->lookup_port = port;
            if (gethostbyname_non_blocking(c->id, h, chan_lookup_cb)) return 1;
            wmsg("Failing lookup and connection to [%s:%d]. Too many pending name lookups\n", h, port);
            h[0] = 0;
            c->lookup_pending = 0;
        }
    }
    int s = tcp_openx(h, port, ini_get(INI_bind_address_out));
    if (s >= 0) {
        c->socket = s;
        c->connecting = 1;
        tcp_chan_changed(c);
        return 1;
    }
    cmsg("Connection to [%s:%d] failed on chan %d\n", h, port, c->id);
    return 0;
}

void chan_lookup_cb(int id, const char* host, const char* address) {
    dmsg("chan lookup callback %d [%s]->[%s]\n", id, host, address);
    chan* c = chan_find(id);
    if (!c || !c->lookup_pending) return;
    c->lookup_pending = 0;
    if (!address[0]) {
        cmsg("Name lookup of [%s] failed on chan %d\n", host, id);
        fail_outgoing(c);
        return;
    }
    int s = tcp_openx(address, c->lookup_port, ini_get(INI_bind_address_out));
    if (s >= 0) {
        c->socket = s;
        c->connecting = 1;
        tcp_chan_changed(c);
        return;
    }
    cmsg("Connection to [%s:%d] (%s:%d) failed on chan %d\n", host, c->lookup_port, address, c->lookup_port, id);
    fail_outgoing(c);
}

// ---- Listings and accessors ----

void chan_status_log(printf_fn pr, int with_accepted) {
    if (with_accepted) {
        pr("Currently using %d channels of %d maximum. Accepted %d connections since last log\n", C.num_chans,
           chan_max_allowed(), C.tot_accepted);
        C.tot_accepted = 0;
    } else {
        pr("Currently using %d channels of %d maximum.\n", C.num_chans, chan_max_allowed());
    }
    fair_status(pr, with_accepted);
    int ports[CHAN_MAX_PORTS], counts[CHAN_MAX_PORTS], wc[CHAN_MAX_PORTS];
    int np = 0, disconnected = 0, listening = 0, other = 0;
    for (chan* c = C.clist; c; c = c->next) {
        if (c->socket == CHAN_NO_SOCKET) {
            disconnected++;
        } else if (c->incoming) {
            int i = 0;
            while (i < np && ports[i] != c->local_port) i++;
            if (i == np) {
                if (np == CHAN_MAX_PORTS) continue;
                ports[np] = c->local_port;
                counts[np] = wc[np] = 0;
                np++;
            }
            counts[i]++;
            if (c->is_halvex_client) wc[i]++;
        } else if (c->port >= 1) {
            listening++;
        } else {
            other++;
        }
    }
    for (int i = 0; i < np; i++) {
        if (wc[i] >= 1) pr("%d connections to port %d (%d windows client)\n", counts[i], ports[i], wc[i]);
        else pr("%d connections to port %d\n", counts[i], ports[i]);
    }
    char a[100] = "", b[100] = "", d[100] = "";
    if (disconnected) nsprintf(a, 99, "%d disconnected channels ", disconnected);
    if (listening) nsprintf(b, 99, "%d listening channels ", listening);
    if (other) nsprintf(d, 99, "%d other channels ", other);
    pr("%s%s%s\n", a, b, d);
}

void chan_debug(printf_fn pr) {
    pr("Current open channels:\r\n");
    for (chan* c = C.clist; c; c = c->next) {
        char bf[5000];
        char* pos = bf;
        bf[0] = 0;
        strncatf2(bf, 4999, &pos, "Chan:%d ", c->id);
        const char* ssl = c->use_ssl ? "SSL " : "";
        if (c->is_halvex_client)
            strncatf2(bf, 4999, &pos, "Type:%swc %s ", ssl, lib_int_to_version(c->client_version));
        else if (c->type >= 0 && c->type < CHAN_NUM_KINDS)
            strncatf2(bf, 4999, &pos, "Type:%s%s ", ssl, chan_type_name[c->type]);
        if (c->socket == CHAN_NO_SOCKET) strncat2(bf, 4999, &pos, "Invalid socket ");
        else if (c->incoming) strncatf2(bf, 4999, &pos, "From:%s ", tcp_remoteip(c->socket));
        else if (c->port >= 1) strncatf2(bf, 4999, &pos, "Port:%d ", c->port);
        else strncatf2(bf, 4999, &pos, "To:%s ", tcp_remoteip(c->socket));
        if (c->socket != CHAN_NO_SOCKET && c->host_id > 0) strncatf2(bf, 4999, &pos, "Slave-id:%d ", c->host_id);
        strncatf2(bf, 4999, &pos, "Created on:%s \r\n", short_time(c->created));
        pr("%s", bf);
    }
}

int chan_log_data(const chan* c) {
    switch (c->type) {
    case CHAN_BAD:
    case CHAN_USER:
    case CHAN_LISTEN:
    case CHAN_ICQ:
        return 0;
    default:
        return c->type > 0 && c->type < CHAN_NUM_KINDS;
    }
}

char* chan_server_certificate_name(char* bf) {
    nsprintf(bf, 4999, "%s/certificate_%s.pem", ini_get(INI_path), ini_get(INI_domain));
    return bf;
}

char* chan_server_private_key_name(char* bf) {
    nsprintf(bf, 4999, "%s/private_key_%s.pem", ini_get(INI_path), ini_get(INI_domain));
    return bf;
}

const char* chan_remote_ip(chan* c) {
    if (c->socket == 0) ncpy(c->remote_ip, lang_get("Unknown"), 99);
    else tcp_remote_ip(c->socket == CHAN_NO_SOCKET ? -1 : c->socket, c->remote_ip);
    return c->remote_ip;
}

const char* chan_remote_host(chan* c) { return c->remote_host[0] ? c->remote_host : chan_remote_ip(c); }

const char* chan_my_ip(chan* c) {
    if (c->socket == 0) ncpy(C.my_ip, lang_get("Unknown"), 99);
    else ncpy(C.my_ip, tcp_myip(c->socket == CHAN_NO_SOCKET ? -1 : c->socket), 99);
    return C.my_ip;
}

void chan_mask_traffic(char* text) {
    int state = 0;
    chan_mask_traffic2(text, &state);
}

namespace {

// A multipart part header naming a secret field: name="..." after a blank
// or ';'. A line cut before its name is complete counts as secret.
bool secret_part_header(const char* line, size_t len, bool cut) {
    static const char disposition[] = "content-disposition:";
    size_t dl = sizeof disposition - 1;
    if (len < dl) return cut && strncasecmp(line, disposition, len) == 0;
    if (strncasecmp(line, disposition, dl) != 0) return false;
    for (size_t i = dl; i + 5 <= len; i++) {
        if (strncmp(line + i, "name=", 5) != 0 || (line[i - 1] != ' ' && line[i - 1] != ';' && line[i - 1] != '\t'))
            continue;
        const char* v = line + i + 5;
        size_t rest = len - (i + 5);
        bool quoted = rest && *v == '"';
        if (quoted) v++, rest--;
        size_t n = 0;
        while (n < rest && v[n] != (quoted ? '"' : ';') && v[n] != '\r' && v[n] != '\n' && (quoted || v[n] != ' '))
            n++;
        if (n == rest && cut) return true;
        return secret_field_name(v, n) != 0;
    }
    return cut;
}

// Where the value of a credential line begins, null when the line (rest
// characters, cut: by the end of the piece) is none.
char* secret_value(char* line, size_t rest, bool cut) {
    static const struct {
        const char* name;
        size_t len;
    } secret[] = {// Their first letters are those chan_traffic_has_secret looks for.
                  {"authorization:", 14},
                  {"proxy-authorization:", 20},
                  {"cookie:", 7},
                  {"set-cookie:", 11},
                  {"ctok ", 5},
                  // Mail and news dialogues: POP3 and NNTP passwords, SMTP credentials.
                  {"pass ", 5},
                  {"authinfo pass ", 14},
                  {"auth ", 5}};
    for (const auto& k : secret) {
        // A name cut by the end of the piece counts as that name.
        size_t n = cut && rest < k.len ? rest : k.len;
        // Most lines differ in their first two letters.
        if (n && (line[0] | 0x20) != k.name[0]) continue;
        if (n > 1 && (line[1] | 0x20) != k.name[1]) continue;
        if (strncasecmp(line, k.name, n) != 0) continue;
        return line + n;
    }
    return nullptr;
}

// The masking walk: with Mask clear nothing is written, and the answer is
// whether anything would be. The state packs where the last piece ended
// within its line (low bits) and within a multipart part (high bits).
template <bool Mask>
bool traffic_walk(char* text, int* state) {
    enum { LINE_START = 0, PLAIN = 1, SECRET = 2, LINE_BITS = 3 };
    // A secret part: its header lines, its first value line, its further lines.
    enum { PART_NONE = 0, PART_HEAD = 4, PART_VALUE = 8, PART_MORE = 12, PART_BITS = 12 };
    int line_state = *state & LINE_BITS, part = *state & PART_BITS;
    bool found = false;
    auto star = [&found](char* p, auto stop) {
        for (; *p && !stop(*p); p++) {
            found = true;
            if constexpr (Mask) *p = '*';
            else return;
        }
    };
    auto eol = [](char c) { return c == '\r' || c == '\n'; };
    char* line = text;
    while (*line) {
        char* nl = strchr(line, '\n');
        size_t rest = nl ? static_cast<size_t>(nl - line) : strlen(line);
        char* value = nullptr;
        if (line_state == SECRET) {
            value = line;
        } else if (line_state == LINE_START) {
            // Lines of a secret part up to the next delimiter line.
            if (part == PART_MORE && rest >= 2 && line[0] == '-' && line[1] == '-') part = PART_NONE;
            if (part == PART_VALUE || part == PART_MORE) {
                value = line;
                part = PART_MORE;
            } else if (part == PART_HEAD && eol(line[0])) {
                part = PART_VALUE;
            } else {
                value = secret_value(line, rest, !nl);
                if (!value && (line[0] | 0x20) == 'c' && secret_part_header(line, rest, !nl)) part = PART_HEAD;
            }
        }
        if (value) star(value, eol);
        if (!nl) {
            line_state = value ? SECRET : PLAIN;
            break;
        }
        line_state = LINE_START;
        line = nl + 1;
    }
    if constexpr (Mask) *state = line_state | part;
    // The same token as a form value; most lines have no '=' at all.
    for (char* p = strchr(text, '=') ? text : nullptr; p && (p = strstr(p, "ctok=")) != nullptr;) {
        p += 5;
        star(p, [](char c) { return c == '&' || c == ' ' || c == '\r' || c == '\n'; });
    }
    return found;
}

} // namespace

void chan_mask_traffic2(char* text, int* state) {
    if (text) traffic_walk<true>(text, state);
}

bool chan_traffic_has_secret(const char* text) {
    if (!text) return false;
    // One line without a form value is looked through only when it begins
    // with a credential line's name: most lines of a request head (its
    // request line, Host, Connection) are turned away by their first letters.
    char first = static_cast<char>(text[0] | 0x20);
    if (!strchr(text, '\n') && !strchr(text, '=')) {
        if (first != 'a' && first != 'c' && first != 'p' && first != 's') return false;
        if (!secret_value(const_cast<char*>(text), strlen(text), true)) return false;
    }
    int state = 0;
    return traffic_walk<false>(const_cast<char*>(text), &state);
}

// ---- Input ----

int64_t chan_max_in_bytes() { return ini_get_bytes(INI_max_tcp_data_size); }

int chan_readin(chan* c) {
    if (!c->cin) {
        chan_cin_make(c);
    }
    int room = c->cinsize - c->cinlen;
    if (room < 1) {
        if (!chan_growin(c)) {
            dmsg("CHAN, request too big\n");
            chan_send_tomuchmsg_and_close(c);
            return 0;
        }
        room = c->cinsize - c->cinlen;
    }
    int n;
    if (c->ssl) {
        tcp_chan_changed(c); // what is left in the library is read before the next wait
        dmsg("pre ssl_read on chan %d=%d bytes\n", c->id, room);
        n = tcp_ssl_read(c->ssl, c->cin + c->cinlen, room);
        dmsg("ssl_read on chan %d=%d bytes\n", c->id, n);
        c->ssl_more = n > 0;
        if (n > 0) c->last_active = c->last_read = time_now();
    } else {
        n = tcp_read(c->socket == CHAN_NO_SOCKET ? -1 : c->socket, c->cin + c->cinlen, room);
    }
    if (n == 0) return 1;
    if (n < 0) {
        dmsg("chan %d closed on read\n", c->id);
        dmsg("xx r=%d\n", n);
        chan_do_close_by_them(c);
        return 0;
    }
    if (!c->have_head && !c->head_since) c->head_since = time_now();
    c->cinlen += n;
    c->cin[c->cinlen] = 0;
    log_traffic(c, &c->log_in_line, "Channel [%d] received %d bytes {%s}\n", c->cin + c->cinlen - n, n);
    return 1;
}

int chan_growin(chan* c) {
    int max = in_limit();
    if (c->cinsize >= max) return 0;
    dmsg("Grow cin %p, was %d\n", static_cast<void*>(c->cin), c->cinsize);
    int64_t size = static_cast<int64_t>(c->cinsize) * 2 + 1000;
    if (size >= max) size = max;
    if (!c->cin) return 0;
    c->cin = static_cast<char*>(d_realloc(c->cin, size + 2));
    dmsg("Grow cin, now %p, was %d\n", static_cast<void*>(c->cin), static_cast<int>(size));
    c->cinsize = static_cast<int>(size);
    return 1;
}

// One spare of each kept block saves the allocator a round trip per request.
char* chan_cin_make(chan* c) {
    if (c->cin) return c->cin;
    if (C.spare_cin) {
        c->cin = C.spare_cin;
        C.spare_cin = nullptr;
    } else {
        c->cin = static_cast<char*>(d_malloc_nozero(CHAN_CIN_SMALL));
    }
    c->cinsize = CIN_SMALL_CAP;
    c->cinlen = 0;
    c->cin[0] = 0;
    return c->cin;
}

void chan_cin_release(chan* c) {
    if (!c->cin) return;
    if (c->cinsize == CIN_SMALL_CAP && !C.spare_cin) C.spare_cin = c->cin;
    else d_free(c->cin);
    c->cin = nullptr;
    c->cinsize = c->cinlen = 0;
}

void chan_out_release(chan* c) { out_release(c); }

head* chan_head_space(chan* c) {
    if (c->head_space) return c->head_space;
    if (C.spare_head) {
        c->head_space = C.spare_head; // cleared when it was given back
        C.spare_head = nullptr;
    } else {
        c->head_space = static_cast<head*>(d_malloc(sizeof(head)));
    }
    return c->head_space;
}

void chan_head_release(chan* c) {
    if (c->head == c->head_space) c->head = nullptr;
    head* h = c->head_space;
    if (!h) return;
    c->head_space = nullptr;
    head_free(h);
    if (!C.spare_head) C.spare_head = h;
    else d_free(h);
}

int chan_lines(chan* c, int (*fn)(chan* c, char* line)) {
    if (!c->cin) return 1;
    char* start = c->cin;
    // Up to cinlen, not to the first zero byte: a NUL in the input must not
    // hold every later line back. The line function sees text up to the NUL.
    for (int i = 0; i < c->cinlen; i++) {
        char* p = c->cin + i;
        if (*p != '\n') continue;
        *p = 0;
        if (p > c->cin && p[-1] == '\r') p[-1] = 0;
        char* line = start;
        start = p + 1;
        if (!fn(c, line)) break;
    }
    int rest = c->cinlen - static_cast<int>(start - c->cin);
    if (rest < 0) {
        emsg("PANIC, REST IS NEGATIVE\n");
        rest = 0;
    }
    memmove(c->cin, start, static_cast<size_t>(rest));
    c->cin[rest] = 0;
    c->cinlen = rest;
    return 1;
}

void chan_instart(chan* c) { c->body_at = 0; }

int chan_ingetc(chan* c) {
    if (!c->cin || !c->body) return 0;
    if (c->body_at >= body_len(c)) return 0; // the terminator; never past the block
    return static_cast<signed char>(c->body[c->body_at++]);
}

int chan_inpeekc(chan* c) {
    if (!c->cin || !c->body || c->body_at >= body_len(c)) return 0;
    return static_cast<signed char>(c->body[c->body_at]);
}

int chan_feof(chan* c) {
    if (!c->body) return 1;
    if (!c->head) {
        imsg("Warning - chan_feof called with c->head==NULL\n");
        return 1;
    }
    return c->body_at >= c->head->content_length;
}

// ---- Output ----

int chan_send(chan* c, const char* bytes, int len) { return chan_send2(c, bytes, len, nullptr, 0); }

char* chan_out_reserve(chan* c, int64_t n, int exact) {
    int pending = c->out ? c->outlen - c->outat : 0;
    if (pending > chan_max_in_bytes()) {
        emsg("Dropping data on channel %d as %d bytes of %d still pending\n", c->id, pending, c->outlen);
        return nullptr;
    }
    int64_t need = n + pending + 1;
    if (c->out && c->outsize >= need + c->outat) return c->out + c->outlen;
    if (exact && c->out && c->outsize >= need) {
        // A file's window is refilled in its own block.
        memmove(c->out, c->out + c->outat, static_cast<size_t>(pending));
        c->outat = 0;
        c->outlen = pending;
        return c->out + pending;
    }
    dmsg("Alocating new send buffer\n");
    char* nb;
    int64_t cap;
    if (need <= OUT_SMALL_CAP) cap = OUT_SMALL_CAP;
    else cap = !exact ? need * 2 + 1000 : need > CHAN_FILE_WINDOW + 1 ? need : CHAN_FILE_WINDOW + 1;
    nb = out_block(cap);
    if (pending > 0) {
        memmove(nb, c->out + c->outat, static_cast<size_t>(pending));
        if (c->out != nb) out_release(c);
        c->out = nullptr;
    }
    if (c->out) {
        emsg("chan %d is not null, but c->outlen=%d and c->outat=%d\n", c->id, c->outlen, c->outat);
        if (c->out != nb) out_release(c);
    }
    c->out = nb;
    c->outsize = static_cast<int>(cap);
    c->outlen = pending;
    c->outat = 0;
    return nb + pending;
}

int chan_send2(chan* c, const char* bytes, int len, const char* more, int more_len) {
    if (freeing()) return 1;
    if (len < 0) len = 0;
    if (more_len < 0 || !more) more_len = 0;
    char* at = chan_out_reserve(c, static_cast<int64_t>(len) + more_len, 0);
    if (!at) return 0;
    if (len) memcpy(at, bytes, static_cast<size_t>(len));
    if (more_len) memcpy(at + len, more, static_cast<size_t>(more_len));
    c->outlen += len + more_len;
    c->sending = 1;
    tcp_chan_changed(c);
    dmsg("done send on chan %d,%d,%d\n", c->id, c->socket, c->shutting_down);
    return 1;
}

int chan_printf(chan* c, const char* fmt, ...) {
    char bf[5010];
    va_list ap;
    va_start(ap, fmt);
    int n = safe_vsnprintf(bf, 5010, fmt, ap);
    va_end(ap);
    (void)n;
    return chan_send(c, bf, static_cast<int>(strlen(bf)));
}

void chan_set_cur_chan(chan* c) { C.cur_chan = c; }

int chan_cur_printf(const char* fmt, ...) {
    if (!C.cur_chan) return 0;
    char bf[5010];
    va_list ap;
    va_start(ap, fmt);
    safe_vsnprintf(bf, 5010, fmt, ap);
    va_end(ap);
    return chan_send(C.cur_chan, bf, static_cast<int>(strlen(bf)));
}

int chan_cur_print(const char* text) {
    if (!C.cur_chan || !text) return 0;
    return chan_send(C.cur_chan, text, static_cast<int>(strlen(text)));
}

int chan_out_size(const chan* c) { return c->out ? c->outlen - c->outat : 0; }

int64_t chan_out_left(const chan* c) { return chan_max_in_bytes() - chan_out_size(c) - 1; }

namespace {
long hold_for = 0;
std::vector<int> own_ids; // channels with a hold of their own
std::vector<std::pair<long, int>> held_ids; // (batch, channel) the channel's bytes wait for

// The bytes queued so far wait for batch b as well.
void hold_queue(chan* c, long b) {
    int64_t end = c->out_sent + (c->outlen - c->outat);
    if (!c->out_held) {
        c->out_held = 1;
        // Bytes let go by an earlier release but not yet written stay free.
        if (c->out_free_to < c->out_sent) c->out_free_to = c->out_sent;
        c->hold_batch[0] = b;
        c->hold_end[0] = end;
        held_ids.emplace_back(b, c->id);
        return;
    }
    int last = c->hold_batch[1] ? 1 : 0;
    if (c->hold_batch[last] == b) {
        c->hold_end[last] = end;
        return;
    }
    // A third batch takes the place of the second: its bytes come last, and
    // they wait for the newer one anyway.
    c->hold_batch[1] = b;
    c->hold_end[1] = end;
    held_ids.emplace_back(b, c->id);
}
} // namespace

void chan_hold_for(long b) { hold_for = b; }

void chan_hold_own(chan* c, long b) {
    if (!c || b <= c->hold_own) return;
    if (!c->hold_own) own_ids.push_back(c->id);
    c->hold_own = b;
}

long chan_hold_batch() { return hold_for; }

void chan_queued_is_synced(chan* c) { c->out_synced_to = c->out_sent + (c->outlen - c->outat); }

void chan_release_to(long b) {
    std::vector<int> still;
    for (int id : own_ids) {
        chan* c = chan_find(id);
        if (!c || !c->hold_own) continue;
        if (c->hold_own <= b) c->hold_own = 0;
        else still.push_back(id);
    }
    own_ids.swap(still);
    std::vector<int> ids;
    std::vector<std::pair<long, int>> keep;
    for (const auto& h : held_ids) {
        if (h.first <= b) ids.push_back(h.second);
        else keep.push_back(h);
    }
    held_ids.swap(keep);
    for (int id : ids) {
        chan* c = chan_find(id);
        if (!c || !c->out_held) continue;
        while (c->hold_batch[0] && c->hold_batch[0] <= b) {
            c->out_free_to = c->hold_end[0];
            c->hold_batch[0] = c->hold_batch[1];
            c->hold_end[0] = c->hold_end[1];
            c->hold_batch[1] = 0;
        }
        if (!c->hold_batch[0]) c->out_held = 0;
        tcp_chan_changed(c);
        if (c->socket == CHAN_NO_SOCKET || !c->sending || c->ssl || c->shutting_down || c->connecting) continue;
        if (tcp_wait_room_now(c->socket) && c->write_cb) c->write_cb(c);
    }
}

int chan_out_all_held(const chan* c) {
    return c->out_held && c->out_free_to <= c->out_sent && c->outlen > c->outat ? 1 : 0;
}

namespace {

// All of the reply is out.
void done_sending(chan* c) {
    c->sending = 0;
    out_release(c);
    c->outat = c->outlen = 0;
    if (!c->keepalive && !c->is_slave) {
        dmsg("Closing as not keepalive\n");
        chan_do_close(c);
    }
}

void hold_queued(chan* c) {
    // Bytes that report only what is on disk wait for no batch of others' writes.
    const long general = c->out_sent + (c->outlen - c->outat) > c->out_synced_to ? hold_for : 0;
    // Batches land in order, so bytes under two holds wait for the newer
    // alone: holding them for the older too would free them when it lands.
    const long newest = c->hold_own > general ? c->hold_own : general;
    if (newest) hold_queue(c, newest);
}

} // namespace

void chan_hold_queued(chan* c) {
    if (c && c->socket != CHAN_NO_SOCKET && c->outlen > c->outat) hold_queued(c);
}

chan* chan_write(chan* c) {
    tcp_chan_changed(c); // also when a service pushes its queue out itself
    if (c->socket != CHAN_NO_SOCKET && c->outlen > c->outat) {
        hold_queued(c);
        // Only what was queued before the syncs it waits for may go.
        if (c->out_held && c->out_free_to <= c->out_sent) return c;
    }
    bool had_file = c->out_file != nullptr;
    if (c->out_file && c->socket != CHAN_NO_SOCKET) chan_file_fill(c, 1);
    int pending = c->outlen - c->outat;
    if (c->out_held && c->out_free_to - c->out_sent < pending) pending = static_cast<int>(c->out_free_to - c->out_sent);
    dmsg("chan_write %d bytes to send\n", pending);
    if (c->outlen == c->outat) {
        // A file sent straight from the disk keeps the socket watched until its end.
        c->sending = c->out_file != nullptr;
        if (had_file && !c->out_file && c->socket != CHAN_NO_SOCKET && !c->shutting_down) done_sending(c); // out whole
        return c;
    }
    if (c->socket == CHAN_NO_SOCKET) return c; // closed already; the queue goes with the record
    if (pending >= 1) {
        int n;
        if (c->ssl) {
            dmsg("pre ssl_write(%d)\n", pending);
            n = tcp_ssl_write(c->ssl, c->out + c->outat, pending);
            dmsg("post ssl_write(%d/%d)\n", n, pending);
            if (n > 0) c->last_active = c->last_write = time_now();
        } else {
            n = tcp_write(c->socket, c->out + c->outat, pending);
        }
        if (n < 0) {
            imsg("tcp_write failed, closing\n");
            chan_do_close_by_them(c);
            return c;
        }
        log_traffic(c, &c->log_out_line, "Channel [%d] sent %d bytes {%s}\n", c->out + c->outat, n);
        c->outat += n;
        c->out_sent += n;
        dmsg("web write chan %d\n", c->id);
        dmsg("outat=%d outlen=%d\n", c->outat, c->outlen);
    }
    if (c->outat >= c->outlen && c->out_file) {
        // The window went out whole: the next one, written in the next turn.
        c->outat = c->outlen = 0;
        chan_file_fill(c, 1);
        if (!c->out_file && c->outlen == 0 && c->socket != CHAN_NO_SOCKET && !c->shutting_down) done_sending(c);
        return c;
    }
    if (c->outat >= c->outlen) done_sending(c);
    return c;
}

void chan_send_tomuchmsg_and_close(chan* c) {
    // The page names the limits, so that the person knows what would go through.
    tpl_set("max_in_bytes", lib_comma(ini_get_bytes(INI_max_tcp_data_size)));
    tpl_set("max_attach_size", lib_comma(ini_get_bytes(INI_max_file_size)));
    cmd_show_and_socket_shutdown(c, "toomuch.htm");
    tpl_set("max_in_bytes", "");
    tpl_set("max_attach_size", "");
}

int chan_write_now(chan* c, const char* bytes, int len) {
    if (c->socket == CHAN_NO_SOCKET) return -1;
    // On a secure channel plain bytes would only break the session: the page
    // goes through it, or not at all while the handshake is not done.
    if (c->ssl) return tcp_ssl_established(c->ssl) ? tcp_ssl_write(c->ssl, bytes, len) : -1;
    return tcp_write(c->socket, bytes, len);
}

void chan_send_and_close(chan* c, const char* text) {
    if (c->socket == CHAN_NO_SOCKET) return;
    dmsg("Sending and closing on chan %d (%s)\n", c->id, text);
    int n = chan_write_now(c, text, static_cast<int>(strlen(text)));
    dmsg("Send %d bytes\n", n);
    c->to_free = 1;
    chan_shutdown(c, 1);
}

// ---- Closing and freeing ----

int chan_shutdown(chan* c, int by_us) {
    dmsg("chan_shutdown(%d,%d,by_us=%d)\n", c->id, c->socket, by_us);
    if (c->shutting_down) {
        imsg("Already shutdown chan %d\n", c->id);
        return c->socket == CHAN_NO_SOCKET ? 1 : 0;
    }
    c->shutting_down = 1;
    c->shutdown_time = time_now();
    chan_file_release(c); // nothing more is written
    tcp_chan_changed(c);
    if (c->ssl) {
        if (!(c->is_msie && ini_true(INI_ssl_msie_bug_workarounds))) {
            c->ssl->shutdown_wanted = 1;
            dmsg("SSL Shutdown init %d\n", c->id);
            return 0;
        }
        dmsg("SSL IE shutdown\n");
    }
    c->write_shut = 1;
    if (socket_shutdown(c->socket == CHAN_NO_SOCKET ? -1 : c->socket)) {
        c->socket = CHAN_NO_SOCKET;
        chan_free_ssl(c);
        c->to_free = 1;
        dmsg("shutdown and closed chan %d\n", c->id);
        return 1;
    }
    dmsg("Failed to shutdown chan %d\n", c->id);
    return 0;
}

int chan_close2(chan* c, int clear_user, int hard, int by_us) {
    dmsg("Closing chan %d (%d,%d,%d)\n", c->id, clear_user, hard, by_us);
    // An outgoing SSL connection whose handshake never finished owes its peer
    // no goodbye: waiting for one only kept its requester from hearing of the
    // failure until the shutdown gave up.
    if (!hard && c->ssl && !c->incoming && !tcp_ssl_established(c->ssl)) hard = 1;
    chan_file_release(c);
    if (chan_log_data(c)) cmsg("Channel [%d] closing %s\n", c->id, by_us ? "by us" : "by them");
    // Every close hands the record to the idle sweep, also one that never had
    // a socket (an outgoing connect still waiting for its name lookup).
    c->to_free = 1;
    if (c->socket != CHAN_NO_SOCKET) {
        dmsg("Closing the socket\n");
        cmsg("Closing socket on chan %d\n", c->id);
        if (hard) {
            dmsg("Hard closing socket %d\n", c->socket);
            socket_hard_close(c->socket);
            c->socket = CHAN_NO_SOCKET;
            chan_free_ssl(c);
        } else if (!chan_shutdown(c, by_us)) {
            c->owe_callbacks = clear_user;
            return 0;
        }
    }
    if (clear_user) user_clear(c);
    c->socket = CHAN_NO_SOCKET;
    if (c->type == CHAN_WEB_REQUEST) {
        if (clear_user) report_failure(c, "Could not connect to remote server");
        c->web_request_done = 1;
        c->type = CHAN_BAD;
    }
    return 1;
}

int chan_close(chan* c, int by_us) {
    dmsg("chan_close(%d)\n", c->id);
    return chan_close2(c, 1, 0, by_us);
}

void chan_do_close_by(chan* c, int by_us) {
    if (c->shutting_down) {
        imsg("Called chan_do_close(%d), but it is already shutting down\n", c->id);
        return;
    }
    dmsg("chan_do_close(%d)\n", c->id);
    if (chan_close(c, by_us)) {
        if (c->close_cb) c->close_cb(c);
        dmsg("done chan_do_close(%d)\n", c->id);
    }
}

void chan_do_close(chan* c) { chan_do_close_by(c, 1); }

void chan_do_close_by_them(chan* c) { chan_do_close_by(c, 0); }

void chan_do_callbacks(chan* c) {
    if (!c->owe_callbacks) return;
    c->owe_callbacks = 0; // exactly once per close
    user_clear(c);
    if (c->close_cb) c->close_cb(c);
    if (c->type == CHAN_WEB_REQUEST) report_failure(c, "Could not connect to remote server");
}

void chan_free_ssl(chan* c) {
    if (!c->ssl) return;
    if (!c->shutting_down) tcp_ssl_shutdown(c->ssl);
    tcp_ssl_free(c->ssl);
    c->ssl = nullptr;
}

void chan_free(chan* c) {
    dmsg("chan_free(%d)\n", c->id);
    chan_share_release(c);
    user_clear(c);
    chan_head_release(c);
    c->head = nullptr;
    chan_cin_release(c);
    if (c->waiting && c->wait_text) d_free(c->wait_text);
    c->wait_text = nullptr;
    chan_file_release(c);
    out_release(c);
    c->user = nullptr;
    while (c->presence) {
        chan_presence* n = c->presence->next;
        d_free(c->presence);
        c->presence = n;
    }
    if (C.hooks.release) C.hooks.release(c);
    if (c->msg_data) d_free(c->msg_data);
    c->msg_data = nullptr;
    if (c->body) d_free(c->body);
    c->body = nullptr;
    chan_free_ssl(c);
    if (C.cur_chan == c) C.cur_chan = nullptr;
    tcp_chan_gone(c);
    d_free(c);
    C.num_chans--;
}

void chan_exit() {
    for (chan* c = C.clist; c; c = c->next) chan_close2(c, 0, 1, 1);
    while (C.clist) {
        chan* n = C.clist->next;
        chan_free(C.clist);
        C.clist = n;
    }
    if (C.spare_out) d_free(C.spare_out);
    C.spare_out = nullptr;
    if (C.spare_cin) d_free(C.spare_cin);
    C.spare_cin = nullptr;
    if (C.spare_head) d_free(C.spare_head);
    C.spare_head = nullptr;
    C.by_id.clear();
    C.shares.clear();
    memset(C.fair, 0, sizeof C.fair);
    C.plain.count = 0;
    C.ssl.count = 0;
}

void chan_waiting(chan* c) {
    if (c->waiting && c->wait_deadline != 0 && c->wait_deadline <= time_now()) {
        imsg("wait time-out on chan %d\n", c->id);
        wait_command_results(c->id, c->web_request_id, 0, 1, lang_get("No reply from remote server"));
    }
}

void chan_timeout(chan* c) {
    if (c->type != CHAN_WEB_REQUEST || c->web_request_deadline > time_now()) return;
    tmsg("web_request time-out on chan %d (web_request_id %d)\n", c->id, c->web_request_id);
    report_failure(c, "No reply received from remote server");
    c->keepalive = 0;
    c->to_free = 1;
    chan_do_close(c);
}

void chan_idle() {
    dmsg("chan_idle\n");
    chan_main_check();
    int64_t now = time_now();
    int64_t expire = ini_get_time(INI_socket_expire);
    int64_t expire_pending = ini_get_time(INI_socket_expire_pending);
    int64_t read_expire = ini_get_time(INI_socket_read_expire);
    int64_t head_expire = ini_get_time(INI_socket_head_expire);
    for (chan* c = C.clist; c; c = c->next) {
        if (c->socket != CHAN_NO_SOCKET && c->shutting_down && c->shutdown_time + 10 < now) {
            tmsg("The socket (%d,%d) has been shutdown for too long - hard closing now\n", c->id, c->socket);
            socket_hard_close(c->socket);
            c->socket = CHAN_NO_SOCKET;
            c->to_free = 1;
            chan_free_ssl(c);
            if (c->owe_callbacks) chan_do_callbacks(c);
        } else if (!c->shutting_down) {
            // Each rule only while the channel is still open.
            auto open = [c] { return c->socket != CHAN_NO_SOCKET && !c->shutting_down; };
            bool idle_rules = c->port == 0 && !c->raw_events;
            if (open() && idle_rules && !c->out && c->last_active + expire < now) {
                cmsg("Closing chan %d - it's hasn't done anything for %d seconds and has no data waiting to be sent\n",
                     c->id, static_cast<int>(now - c->last_active));
                chan_do_close(c);
            }
            if (open() && idle_rules && c->last_active + expire_pending < now) {
                cmsg("Closing chan %d - it's hasn't done anything for %d seconds\n", c->id,
                     static_cast<int>(now - c->last_active));
                chan_do_close(c);
            }
            // A head trickled in a byte at a time, or bytes that never make one
            // (a TLS hello on the plain port), may not hold the channel for
            // the long read time-out.
            if (open() && c->type == CHAN_HTTP && !c->raw_events && !c->have_head && c->head_since &&
                c->head_since + expire < now) {
                cmsg("Closing chan %d - its request head is not complete after %d seconds\n", c->id,
                     static_cast<int>(now - c->head_since));
                chan_do_close(c);
            }
            // The first head (a stream's header) is due soon after the connection
            // opened; later ones keep socket_expire.
            const char* missing = open() && head_expire > 0 ? opening_missing(c) : nullptr;
            if (missing && c->created + head_expire < now) {
                cmsg("Closing chan %d - it has %s in %d seconds\n", c->id, missing,
                     static_cast<int>(now - c->created));
                chan_fair_close(c, CHAN_FAIR_NO_HEAD);
            }
            if (open() && c->type == CHAN_HTTP && !c->raw_events && c->last_read + read_expire < now) {
                cmsg("Closing chan %d - it's hasn't sent anything for %d seconds\n", c->id,
                     static_cast<int>(now - c->last_read));
                chan_do_close(c);
            }
            if (open() && (c->type == CHAN_TO_MASTER || c->type == CHAN_TO_SLAVE) && c->last_read + 60 < now) {
                cmsg("Closing master/slave channel %d - it hasn't sent anything for %d seconds\n", c->id,
                     static_cast<int>(now - c->last_read));
                chan_do_close(c);
            }
        }
        chan_waiting(c);
        chan_timeout(c);
    }
    chan* gone = nullptr;
    for (chan** p = &C.clist; *p;) {
        chan* c = *p;
        if (c->socket == CHAN_NO_SOCKET && c->to_free) {
            *p = c->next;
            c->next = gone;
            gone = c;
            C.by_id.erase(c->id);
        } else {
            p = &c->next;
        }
    }
    while (gone) {
        chan* n = gone->next;
        chan_free(gone);
        gone = n;
    }
}
