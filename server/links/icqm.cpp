// The ICQ gateway: each logged-in user with ICQ set up keeps an ICQ session
// through the protocol module; the user's "@icq" friends are its contacts,
// states go both ways and messages pass with their delivery results. The
// login server's address and the check table come from the administrator
// (icq_server, icq_check.dat); without either the gateway stays off.
#include "icqm.h"

#include "icq.h"
#include "icqm_tcp.h"

#include "chan.h"
#include "common.h"
#include "dfile.h"
#include "dmalloc.h"
#include "emsg.h"
#include "friends.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "lib_file.h"
#include "notice.h"
#include "safe.h"
#include "tcplib.h"
#include "timer.h"
#include "uinfo.h"
#include "user.h"
#include "umsg.h"
#include "user_list.h"
#include "user_prefs.h"
#include "user_state.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <openssl/rand.h>
#include <sys/socket.h>

namespace {

constexpr int USER_BUCKETS = 10000;
constexpr int CACHE_SIZE = 20;
constexpr int ICQM_NAME = 99;

struct icqm_contact {
    uint32_t num;
    char name[ICQM_NAME + 1];
    int state;
    icqm_contact* next;
};

struct icqm_result_wait {
    int chan_id, delivery_id;
    uint32_t num;
    int64_t deadline;
    uint32_t direct;
    int seq;
    icqm_result_wait* next;
};

struct icqm_user {
    uint32_t num;
    int uid;
    char display[ICQM_NAME + 1];
    char password[ICQM_NAME + 1];
    int state, connected, password_wrong;
    int64_t connect_time, retry_time;
    icqm_contact* contacts;
    icqm_user* next;
    icq_session* session;
    icqm_result_wait* waits;
};

struct icqm_pending {
    int64_t held;
    int uid;
    uint32_t num;
    char* text;
    icqm_pending* next;
};

struct cache_entry {
    uint32_t num;
    char* name;
};

struct icqm_state {
    bool started = false;
    uint32_t server_addr = 0; // network order
    chan* udp = nullptr;
    int ticks = 0;
    icqm_user* users[USER_BUCKETS] = {};
    icqm_pending* pending = nullptr;
    cache_entry cache[CACHE_SIZE] = {};
    int cache_size = 0;
};
icqm_state G;

int hash_of(int uid) { return uid < 0 ? 0 : uid % USER_BUCKETS; }

icqm_user* find_user(int uid) {
    if (!icq_enabled()) return nullptr;
    for (icqm_user* u = G.users[hash_of(uid)]; u; u = u->next)
        if (u->uid == uid) return u;
    return nullptr;
}

icqm_user* user_of(const icq_session* s) { return s ? find_user(s->uid) : nullptr; }

// The decimal number a text begins with, blanks skipped; 0 below 1.
uint32_t leading_number(const char* t) {
    while (*t == ' ' || *t == '\t') t++;
    uint64_t n = 0;
    for (; *t >= '0' && *t <= '9' && n <= 0xFFFFFFFFull; t++) n = n * 10 + static_cast<uint64_t>(*t - '0');
    return n >= 1 && n <= 0xFFFFFFFFull ? static_cast<uint32_t>(n) : 0;
}

icqm_contact* find_contact(icqm_contact* l, uint32_t num) {
    for (; l; l = l->next)
        if (l->num == num) return l;
    return nullptr;
}

void free_contacts(icqm_contact* l) {
    while (l) {
        icqm_contact* n = l->next;
        d_free(l);
        l = n;
    }
}

void free_waits(icqm_result_wait* w) {
    while (w) {
        icqm_result_wait* n = w->next;
        d_free(w);
        w = n;
    }
}

// The user's ICQ contacts from the "@icq" address friends, in reverse order.
icqm_contact* user_contacts(int uid) {
    user_list* held = user_friends_read2(uid);
    user_list* l = held ? held : user_friends_read(uid);
    icqm_contact* out = nullptr;
    for (const user_list* f = l; f; f = f->next) {
        if (f->id != USER_LIST_ADDRESS_ID || !f->address) continue;
        const int num = icqm_num_from_email(f->address);
        if (num <= 0) continue;
        auto* c = static_cast<icqm_contact*>(d_malloc(sizeof(icqm_contact)));
        c->num = static_cast<uint32_t>(num);
        c->state = USER_STATE_UNKNOWN;
        ncpy(c->name, f->display ? f->display : "", ICQM_NAME);
        c->next = out;
        out = c;
    }
    if (!held) user_friends_free(l);
    return out;
}

// The ICQ preferences: true when complete. Numbers are read as the addresses are.
bool read_prefs(int uid, uint32_t* num, char* password, char* display) {
    if (!user_value_true(uid, "icq_enabled")) return false;
    const char* number = user_value_get(uid, "icq_number");
    const char* pass = user_value_get(uid, "icq_password");
    if (!number || !*number || !pass || !*pass) return false;
    *num = leading_number(number);
    ncpy(password, pass, ICQM_NAME);
    const uinfo* u = uinfo_find(host_id(), uid, 0);
    ncpy(display, u && u->strs[field_display] ? u->strs[field_display] : "", ICQM_NAME);
    return true;
}

void notify_user_of_state(int uid, const icqm_contact* c, bool recent) {
    char address[40];
    nsprintf(address, sizeof address - 1, "%u@icq", c->num);
    imsg("tell user %d that [%s] [%s] is now in state %d\n", uid, c->name, address, c->state);
    loggedin_tell_one_who_has_friend(uid, host_id(), USER_LIST_ADDRESS_ID, address, c->state, recent ? -1 : -2, "");
}

void set_contacts_state(icqm_user* u, int state) {
    for (icqm_contact* c = u->contacts; c; c = c->next) {
        if (c->state == state) continue;
        c->state = state;
        notify_user_of_state(u->uid, c, false);
    }
}

int64_t retry_time(bool short_retry) {
    uint32_t r = 0;
    (void)RAND_bytes(reinterpret_cast<unsigned char*>(&r), sizeof r); // need only vary
    return time_now() + (short_retry ? 10 : 120) + r % 10;
}

void send_login(icqm_user* u) {
    icq_session* s = icq_find_local_user(u->num, 0);
    if (s && s->uid != u->uid) {
        imsg("icq num already logged in as another user\n");
        return;
    }
    if (s) imsg("user session still exists - probably no reply to last login attempt received\n");
    else s = icq_find_local_user(u->num, 1);
    if (!s) return;
    u->session = s;
    u->connected = 0;
    u->password_wrong = 0;
    u->retry_time = retry_time(false);
    s->uid = u->uid;
    icq_login(s, u->password, 0);
    for (icqm_contact* c = u->contacts; c; c = c->next) {
        if (icq_find_contact(s->contacts, c->num)) continue; // a retry keeps the session's list
        dmsg("adding contact %u\n", c->num);
        icq_add_contact(&s->contacts, c->num);
    }
    set_contacts_state(u, USER_STATE_UNKNOWN);
}

void end_session(icqm_user* u) {
    if (u->session) icq_remove_session_hash(u->session);
    u->session = nullptr;
}

void free_user(icqm_user* u) {
    free_contacts(u->contacts);
    free_waits(u->waits);
    d_free(u);
}

int to_local_state(int status) {
    if (status == -1) return USER_STATE_OFFLINE;
    if (status & 0x5) return USER_STATE_IDLE;
    return USER_STATE_ONLINE;
}

int to_icq_status(int state) {
    switch (state) {
    case USER_STATE_ONLINE: return 0;
    case USER_STATE_IDLE: return 1;
    case USER_STATE_OFFLINE: return 0x100;
    default: return 1;
    }
}

void report(int chan_id, int delivery_id, int ok, const char* text) { cmd_send_icq_message_cb(chan_id, delivery_id, ok, text); }

// Waiting results past their deadline are answered as unanswered.
void expire_waits(icqm_user* u, int64_t now) {
    for (icqm_result_wait** w = &u->waits; *w;) {
        icqm_result_wait* r = *w;
        if (r->deadline > now) {
            w = &r->next;
            continue;
        }
        imsg("timeout on ICQ message frmo user-id %d to icq num %u\n", u->uid, r->num);
        *w = r->next;
        report(r->chan_id, r->delivery_id, 0,
               r->direct ? lang_get("No response from remote ICQ client") : lang_get("No response from ICQ server"));
        d_free(r);
    }
}

void every_5_seconds() {
    const int64_t now = time_now();
    for (icqm_user* first : G.users) {
        for (icqm_user* u = first; u; u = u->next) {
            if (!u->connected && u->retry_time - now <= 0) {
                imsg("trying login again now\n");
                send_login(u);
            }
            expire_waits(u, now);
        }
    }
}

// ---- Names of senders ----

const char* cache_lookup(uint32_t num) {
    for (int i = 0; i < G.cache_size; i++) {
        if (G.cache[i].num != num) continue;
        const cache_entry hit = G.cache[i];
        memmove(&G.cache[1], &G.cache[0], sizeof(cache_entry) * static_cast<size_t>(i));
        G.cache[0] = hit;
        return hit.name;
    }
    return nullptr;
}

void pending_process();

void cache_store(uint32_t num, const char* name) {
    dmsg("icqm_lookup_user_cb(%u,%s)\n", num, name);
    for (int i = 0; i < G.cache_size; i++) {
        if (G.cache[i].num != num) continue;
        d_free(G.cache[i].name);
        G.cache[i].name = d_strdup(name);
        return;
    }
    if (G.cache_size == CACHE_SIZE) d_free(G.cache[--G.cache_size].name);
    G.cache[G.cache_size].num = num;
    G.cache[G.cache_size].name = d_strdup(name);
    G.cache_size++;
    pending_process();
}

int incoming_message(int uid, uint32_t num, const char* name, const char* text, int64_t when, char* err);

void pending_process() {
    const int64_t limit = time_now() - 5;
    for (icqm_pending** at = &G.pending; *at;) {
        icqm_pending* p = *at;
        const char* name = cache_lookup(p->num);
        char fallback[ICQM_NAME + 1];
        if (!name && p->held >= limit) {
            at = &p->next;
            continue;
        }
        if (name) {
            dmsg("lookup of %u=[%s]\n", p->num, name);
        } else {
            imsg("time-out on lookup of uin=%u\n", p->num);
            nsprintf(fallback, ICQM_NAME, lang_getf("icq number %d"), static_cast<int>(p->num));
            name = fallback;
        }
        *at = p->next;
        char err[5000] = "";
        char kept[ICQM_NAME + 1];
        ncpy(kept, name, ICQM_NAME); // storing may change the cache
        incoming_message(p->uid, p->num, kept, p->text, p->held, err);
        d_free(p->text);
        d_free(p);
        at = &G.pending; // the list may have changed meanwhile
    }
}

int incoming_message(int uid, uint32_t num, const char* name, const char* text, int64_t when, char* err) {
    imsg("icqm_incoming_message(%d,%u [%s]) at %lld (%lld)\n", uid, num, name ? name : "",
         static_cast<long long>(when), static_cast<long long>(time_now()));
    icqm_user* u = find_user(uid);
    if (!u && !name) {
        imsg("invalid incoming icq message to user %d\n", uid);
        return 0;
    }
    if (u)
        for (icqm_contact* c = u->contacts; c; c = c->next)
            if (c->num == num) name = c->name;
    if (!name) name = cache_lookup(num);
    if (!name) {
        if (!u || !u->session) return 0;
        auto* p = static_cast<icqm_pending*>(d_malloc(sizeof(icqm_pending)));
        p->held = time_now();
        p->uid = uid;
        p->num = num;
        p->text = d_strdup(text);
        p->next = G.pending;
        G.pending = p;
        icq_info_req(u->session, num);
        return 1;
    }
    char from[5000];
    nsprintf(from, 4999, "%s <%u@icq>", name, num);
    const uinfo* to = uinfo_find(host_id(), uid, 0);
    umessage_parameters m;
    umessage_parameters_clear(&m);
    m.fromhid = host_id();
    m.fromuid = USER_LIST_ADDRESS_ID;
    m.from_display = from;
    m.tohid = host_id();
    m.touid = uid;
    m.to_display = to && to->strs[field_display] ? to->strs[field_display] : "";
    m.message = text;
    const int64_t now = time_now();
    m.send_time = static_cast<int>(when > now || when < now - 43200000 ? now : when);
    return umessage_addf5(&m, err) ? 1 : 0;
}

// ---- Callbacks of the protocol module ----

void cb_info_reply(uint32_t num, const char* nick, const char* first, const char* last, const char*, int) {
    char name[5000];
    ncpy(name, nick, 4999);
    if (*first && *last) nsprintf(name, 4999, "%s %s", first, last);
    if (*name) cache_store(num, name);
}

void cb_connect(icq_session* s) {
    icqm_user* u = user_of(s);
    if (!u) return;
    u->connected = 1;
    u->connect_time = time_now();
    set_contacts_state(u, USER_STATE_OFFLINE);
    imsg("sending contact list for user %d now\n", u->uid);
    icq_contact_list(s);
}

void cb_disconnect(icq_session* s, int short_retry) {
    icqm_user* u = user_of(s);
    if (!u) return;
    u->password_wrong = strstr(s->error_text, "password") ? 1 : 0;
    u->connected = 0;
    set_contacts_state(u, USER_STATE_UNKNOWN);
    u->retry_time = retry_time(short_retry != 0);
    end_session(u);
}

void cb_message(icq_session* s, uint32_t from, const char* text, int64_t when) {
    char err[5000] = "";
    if (!incoming_message(s->uid, from, nullptr, text, when, err)) imsg("incoming message afiled [%s]\n", err);
}

void cb_message_result(icq_session* s, int success, uint32_t direct, int seq) {
    icqm_user* u = user_of(s);
    if (!u) return;
    for (icqm_result_wait** w = &u->waits; *w; w = &(*w)->next) {
        icqm_result_wait* r = *w;
        if (r->direct != direct || r->seq != seq) continue;
        const char* text = !success ? lang_get("Failed to deliver ICQ message")
                           : direct ? lang_get("Successfully delivered ICQ message to ICQ client")
                                    : lang_get("Successfully delivered ICQ message to ICQ server");
        *w = r->next;
        report(r->chan_id, r->delivery_id, success, text);
        d_free(r);
        return;
    }
}

void cb_status_change(icq_session* s, uint32_t num, int status) {
    icqm_user* u = user_of(s);
    icqm_contact* c = u ? find_contact(u->contacts, num) : nullptr;
    const int state = to_local_state(status);
    if (!c || c->state == state) return;
    c->state = state;
    notify_user_of_state(u->uid, c, time_now() - u->connect_time >= 6);
}

chan* icqm_read(chan* c) {
    for (;;) {
        unsigned char bf[ICQ_MAX_PACKET + 1];
        sockaddr_in from{};
        socklen_t n = sizeof from;
        const ssize_t got = recvfrom(c->socket, bf, sizeof bf, 0, reinterpret_cast<sockaddr*>(&from), &n);
        if (got < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) dmsg("ICQ - tcp_busy\n");
            else dmsg("error=[%s]\n", strerror(errno));
            break;
        }
        if (from.sin_addr.s_addr != G.server_addr) continue; // only the login server speaks
        icq_incoming_udp_data(bf, static_cast<int>(got));
    }
    return c;
}

chan* icqm_close(chan* c) {
    dmsg("icqm_close()\n");
    return c;
}

// The login server from icq_server ("a.b.c.d:port") and the check table; false when either is missing.
bool configured(char* host, int* port, unsigned char* table) {
    const char* v = ini_get(INI_icq_server);
    const char* colon = v ? strrchr(v, ':') : nullptr;
    in_addr a{};
    if (!colon || colon - v >= 50) return false;
    ncpy(host, v, static_cast<int>(colon - v));
    *port = atoi(colon + 1);
    if (inet_pton(AF_INET, host, &a) != 1 || *port <= 0 || *port > 65535) return false;
    G.server_addr = a.s_addr;
    char* data = nullptr;
    int64_t len = 0;
    const bool ok = lib_file_read(file_root("icq_check.dat"), &data, &len) && len == 256;
    if (ok) memcpy(table, data, 256);
    d_free(data);
    return ok;
}

} // namespace

int icq_enabled() {
    return G.started && ini_true(INI_icq_enabled) && !ini_true(INI_jabber_gateways_enabled) ? 1 : 0;
}

void icqm_init() {
    if (!ini_true(INI_icq_enabled) || ini_true(INI_jabber_gateways_enabled)) return;
    char host[50];
    int port = 0;
    unsigned char table[256];
    if (!configured(host, &port, table)) {
        imsg("ICQ gateway off: icq_server (IPv4 address:port) and a 256-byte icq_check.dat are both needed\n");
        return;
    }
    static const icq_callbacks cb = {icqm_create_listen_socket, icqm_create_outgoing_socket,
                                     icqm_tcp_write_cb,         icqm_tcp_close_cb,
                                     cb_info_reply,             cb_connect,
                                     cb_disconnect,             cb_message,
                                     cb_message_result,         cb_status_change};
    icq_set_callbacks(&cb);
    icq_set_check_table(table);
    for (icqm_user*& b : G.users) b = nullptr;
    chan* c = chan_new(2);
    int sock = -1;
    if (c) {
        c->type = CHAN_ICQ;
        c->host_id = -1;
        c->raw_events = 1; // never closed for idleness
        c->keepalive = 1;
        c->read_cb = icqm_read;
        c->write_cb = chan_write;
        c->close_cb = icqm_close;
        chan_add(c);
        int p = -1;
        sock = tcp_listen(&p, ini_get(INI_bind_address));
        if (sock < 0) {
            emsg("ICQ listening failed\n");
        } else {
            c->socket = sock;
            tcp_chan_changed(c);
        }
    }
    G.udp = c;
    icq_init(sock, host, port, 60, 10, 115, tcp_my_ip());
    G.started = true;
}

void icqm_init_test() { dmsg("icqm_init_test()\n"); }

void icqm_ini_loaded() {} // the switch is read at each call; starting later takes a restart

void icqm_free_all() {
    if (!icq_enabled()) return;
    for (icqm_user*& b : G.users) {
        while (b) {
            icqm_user* u = b;
            b = u->next;
            free_user(u);
        }
    }
    // Sessions end here without their callbacks: their listeners are closed first.
    for (icq_session* s = icq_session_next(nullptr); s; s = icq_session_next(s))
        if (s->listen_chan) icqm_tcp_close_cb(s->listen_chan);
    icq_shutdown();
    icqm_lookup_cache_clear();
    for (icqm_pending* p = G.pending; p;) {
        icqm_pending* n = p->next;
        d_free(p->text);
        d_free(p);
        p = n;
    }
    G.pending = nullptr;
    if (G.udp) {
        G.udp->close_cb = nullptr;
        chan_close2(G.udp, 0, 1, 1);
        G.udp = nullptr;
    }
    G.started = false;
}

void icqm_every_second() {
    if (!icq_enabled()) return;
    if (++G.ticks % 5 == 0) every_5_seconds();
    icq_process_queue();
    icq_do_keep_alive();
    pending_process();
}

void icqm_lookup_cache_clear() {
    if (!icq_enabled()) return;
    for (int i = 0; i < G.cache_size; i++) d_free(G.cache[i].name);
    G.cache_size = 0;
}

void icqm_user_login(int uid) {
    if (!icq_enabled()) return;
    icqm_user_logout(uid);
    uint32_t num = 0;
    char password[ICQM_NAME + 1], display[ICQM_NAME + 1];
    if (!read_prefs(uid, &num, password, display)) return;
    auto* u = static_cast<icqm_user*>(d_malloc(sizeof(icqm_user)));
    u->num = num;
    u->uid = uid;
    ncpy(u->display, display, ICQM_NAME);
    ncpy(u->password, password, ICQM_NAME);
    u->contacts = user_contacts(uid);
    u->state = user_state_get(host_id(), uid);
    u->next = G.users[hash_of(uid)];
    G.users[hash_of(uid)] = u;
    send_login(u);
}

void icqm_user_logout(int uid) {
    if (!icq_enabled()) return;
    icqm_user** at = &G.users[hash_of(uid)];
    while (*at && (*at)->uid != uid) at = &(*at)->next;
    icqm_user* u = *at;
    if (!u) return;
    *at = u->next;
    imsg("icqm_user_logout(%d)\n", uid);
    if (u->connected && u->session) icq_send_logout_packet(u->session);
    end_session(u);
    // A sender still waiting would otherwise wait for good.
    for (icqm_result_wait* w = u->waits; w; w = w->next)
        report(w->chan_id, w->delivery_id, 0, lang_get("Failed to deliver ICQ message"));
    free_user(u);
}

void icqm_user_set_state(int uid, int state) {
    icqm_user* u = find_user(uid);
    if (!u || u->state == state) return;
    u->state = state;
    if (!u->connected) return;
    const int sent = icq_change_status(u->num, to_icq_status(state));
    imsg("icqm_send_state(%d,%d,%s)=%d (1=offline 2=online 3=idle)\n", uid, state, u->display, sent);
}

void icqm_user_friends_changed(int uid) {
    icqm_user* u = find_user(uid);
    if (!u) return;
    icqm_contact* fresh = user_contacts(uid);
    for (icqm_contact* c = fresh; c; c = c->next)
        if (const icqm_contact* was = find_contact(u->contacts, c->num)) c->state = was->state;
    free_contacts(u->contacts);
    u->contacts = fresh;
    if (!u->connected || !u->session) return;
    for (icqm_contact* c = fresh; c; c = c->next) {
        if (icq_find_contact(u->session->contacts, c->num)) continue;
        dmsg("adding contact %u\n", c->num);
        icq_add_contact(&u->session->contacts, c->num);
    }
    icq_contact_list(u->session);
}

void icqm_user_prefs_changed(int uid) {
    if (!icq_enabled()) return;
    uint32_t num = 0;
    char password[ICQM_NAME + 1], display[ICQM_NAME + 1];
    icqm_user* u = find_user(uid);
    if (!read_prefs(uid, &num, password, display)) {
        if (u) {
            imsg("icqm_user_prefs_changed(%d) - off\n", uid);
            icqm_user_logout(uid);
        }
        return;
    }
    if (u) {
        // The comparison's trace shows numbers and names, never passwords.
        dmsg("icqm_user_prefs_changed(%d) %u [%s] -> %u [%s]\n", uid, u->num, u->display, num, display);
        if (u->num == num && !strcmp(u->password, password) && !strcmp(u->display, display)) return;
    }
    imsg("icqm_user_prefs_changed(%d) - %s\n", uid, u ? "changed" : "on");
    icqm_user_login(uid);
}

int icqm_get_state(int uid, int icq_num) {
    icqm_user* u = find_user(uid);
    const icqm_contact* c = u ? find_contact(u->contacts, static_cast<uint32_t>(icq_num)) : nullptr;
    return c ? c->state : USER_STATE_UNKNOWN;
}

int icqm_num_from_email(const char* address) {
    if (!icq_enabled() || !address) return 0;
    const char* t = address;
    if (const char* lt = strchr(t, '<')) t = lt + 1;
    const char* at = strstr(t, "@icq");
    if (!at || (strcmp(at, "@icq") != 0 && strcmp(at, "@icq>") != 0)) return 0;
    const uint32_t n = leading_number(t);
    return n <= 0x7FFFFFFF ? static_cast<int>(n) : 0;
}

int icqm_send_message(int uid, int icq_num, const umessage_parameters* m, int chan_id, int delivery_id,
                      char* result) {
    auto fail = [result](const char* why) {
        ncpy(result, why, 4999);
        return 0;
    };
    if (!icq_enabled()) return fail(lang_get("ICQ Not enabled"));
    icqm_user* u = find_user(uid);
    if (!u) return fail(lang_get("You have not set up your icq account and password in your preferences"));
    if (!u->session || !u->connected) {
        if (u->password_wrong)
            return fail(lang_get("You have not been successfully connected to icq since your password was wrong"));
        return fail(lang_get("You have not been successfully connected to icq yet. Try again in a few minutes"));
    }
    if (m->num_attachments > 0) return fail(lang_get("ICQ messages with attachments are not currently supported"));
    ncpy(result, lang_get("Unknown reason"), 4999);
    u->session->error_text = "";
    uint32_t direct = 0;
    int seq = 0;
    const int sent = icq_send_icq_message(u->num, static_cast<uint32_t>(icq_num), m->message ? m->message : "",
                                          &direct, &seq);
    if (!sent) {
        if (u->session->error_text[0]) ncpy(result, u->session->error_text, 4999);
        return 0;
    }
    auto* w = static_cast<icqm_result_wait*>(d_malloc(sizeof(icqm_result_wait)));
    w->chan_id = chan_id;
    w->delivery_id = delivery_id;
    w->num = static_cast<uint32_t>(icq_num);
    w->deadline = time_now() + 10;
    w->direct = direct;
    w->seq = seq;
    w->next = u->waits;
    u->waits = w;
    imsg("send message from userid=%d id1=%u id2=%d chan=%d delivery_id=%d\n", uid, u->num, icq_num, chan_id,
         delivery_id);
    return 1;
}
