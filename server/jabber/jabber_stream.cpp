// Server-to-server streams: the stream record on each channel, the list of
// stream channels, accepting and opening connections, feeding the parser,
// writing nodes and finding a stream for a domain.
#include "jabber_int.h"

#include "chan.h"
#include "chan_accept.h"
#include "common.h"
#include "dmalloc.h"
#include "emsg.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "mivra.h"
#include "safe.h"
#include "tcplib.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <openssl/rand.h>

namespace {

struct server_chan {
    chan* c;
    server_chan* next;
};

struct {
    server_chan* chans; // newest first
    chan* listener;     // jschan
    int listen_port;    // jabber_s_port
} S;

const char* const STREAMS_NS = "http://etherx.jabber.org/streams";

const char* host_or(const jabber_info* ji, const char* none) { return ji && ji->host ? ji->host : none; }

// The text for a trace, secrets masked; null when debug lines are off.
char* trace_copy(const char* text) {
    if (!log_debug()) return nullptr;
    char* t = d_strdup(text);
    jabber_mask_wire(t);
    return t;
}

int stream_packet(void* user, int type, iks* node) {
    jabber_s_packet(static_cast<jabber_info*>(user), type, node);
    return IKS_OK;
}

void stream_fill(chan* c, int outgoing) {
    c->type = outgoing ? CHAN_JABBER_OUT : CHAN_JABBER_IN;
    c->read_cb = jabber_s_read;
    c->write_cb = chan_write;
    c->close_cb = jabber_s_close;
    c->keepalive = 1;
    c->to_free = 0;
}

} // namespace

// ---- Small services ----

int jabber_enabled() { return ini_true(INI_jabber_gateways_enabled) && jabber_tu_available(); }

const char* jabber_domain() {
    const char* d = ini_get(INI_jabber_domain);
    return d && d[0] ? d : mivra_domain();
}

char* jabber_create_dialback_or_id_key() {
    unsigned char raw[25];
    if (RAND_bytes(raw, sizeof raw) != 1) {
        emsg("No random bytes for a Jabber stream id or dialback key\n");
        return nullptr;
    }
    static const char hex[] = "0123456789ABCDEF";
    char* k = static_cast<char*>(d_malloc(51));
    for (int i = 0; i < 25; i++) {
        k[2 * i] = hex[raw[i] >> 4];
        k[2 * i + 1] = hex[raw[i] & 15];
    }
    k[50] = 0;
    return k;
}

unsigned int jabber_host_hash(const char* domain) {
    return static_cast<unsigned int>(str_hash(domain ? domain : "", 100000000));
}

int jabber_remote_server_timeout() { return 15; }

// ---- Records and the channel list ----

jabber_info* jabber_info_new(chan* c, iksStreamHook* hook, int outgoing) {
    auto* ji = static_cast<jabber_info*>(d_malloc(sizeof(jabber_info)));
    ji->parser = iks_stream_new(const_cast<char*>("jabber:server"), ji, hook ? hook : stream_packet);
    ji->chan = c;
    ji->outgoing = outgoing;
    ji->stream_id = jabber_create_dialback_or_id_key();
    return ji;
}

void jabber_info_free(jabber_info* ji) {
    if (!ji) return;
    if (ji->parser) iks_parser_delete(ji->parser);
    if (ji->host) d_free(ji->host);
    if (ji->dialback_key) d_free(ji->dialback_key);
    if (ji->stream_id) d_free(ji->stream_id);
    while (ji->claims) {
        jabber_claim* n = ji->claims->next;
        d_free(ji->claims->domain);
        d_free(ji->claims);
        ji->claims = n;
    }
    d_free(ji);
}

void jabber_add_server_chan(chan* c) {
    auto* e = static_cast<server_chan*>(d_malloc(sizeof(server_chan)));
    e->c = c;
    e->next = S.chans;
    S.chans = e;
}

void jabber_server_chans_free() {
    while (S.chans) {
        server_chan* n = S.chans->next;
        d_free(S.chans);
        S.chans = n;
    }
    S.listener = nullptr;
}

int jabber_server_chans_count() {
    int n = 0;
    for (server_chan* e = S.chans; e; e = e->next) n++;
    return n;
}

void jabber_mask_traffic(const chan* c, char* text) {
    if (c->type == CHAN_JABBER_IN || c->type == CHAN_JABBER_OUT) jabber_mask_wire(text);
}

// ---- Accepting ----

chan* jabber_s_listen_read(chan* l) {
    char label[100];
    snprintf(label, sizeof label, "Jabber Server Accept on port %d", l->port);
    mivra_set_cmd(label);
    chan_accept_each(l, stringf("520 %s", lang_get("Rejecting connection - too many existing connections")),
                     jabber_s_listen_accept);
    return l;
}

void jabber_s_listen_accept(int port, int s) {
    chan_make_room_for(s);
    chan* c = chan_admit(s, stringf("520 %s", lang_get("Rejecting connection - too many existing connections")),
                         "jabber server");
    if (!c) return;
    cmsg("New Connection [%d] to port %d from [%s]\n", c->id, port, tcp_remoteip(s));
    c->socket = s;
    c->incoming = 1;
    c->local_port = port;
    c->opening_due = 1; // until its stream header is taken
    stream_fill(c, 0);
    c->jabber = jabber_info_new(c, stream_packet, 0);
    jabber_add_server_chan(c);
    chan_add(c);
}

// ---- Connecting ----

const char* jabber_server_host_fix(const char* domain) {
    for (transport* t = transports; t; t = t->next)
        if (t->domain && !strcmp(t->domain, domain)) return t->connect_host ? t->connect_host : domain;
    return domain;
}

int jabber_server_connect(const char* domain) {
    if (!domain || !strcmp(domain, jabber_domain())) return 0;
    chan* c = chan_new(1);
    if (!c) return 0;
    chan_add(c);
    if (!chan_tcp_openx(c, jabber_server_host_fix(domain), 5269, 0)) {
        c->to_free = 1;
        dmsg("failed to connect to %s\n", domain);
        return 0;
    }
    stream_fill(c, 1);
    auto* ji = jabber_info_new(c, stream_packet, 1);
    ji->host = d_strdup(domain);
    ji->host_hash = jabber_host_hash(domain);
    c->jabber = ji;
    jabber_add_server_chan(c);
    iks* h = jabber_new_server_stream();
    jabber_iks_write(ji, h, 1);
    iks_delete(h);
    ji->header_sent = 1;
    return 1;
}

// ---- Writing ----

int jabber_send(chan* c, const char* text) {
    if (auto* ji = static_cast<jabber_info*>(c->jabber)) {
        if (char* t = trace_copy(text)) {
            dmsg("\n\n[%d] Jabber out %s (%s):\n%s\n\n", c->id, chan_remote_host(c), host_or(ji, ""), t);
            d_free(t);
        }
    }
    return chan_send(c, text, static_cast<int>(strlen(text)));
}

int jabber_printf(chan* c, const char* fmt, ...) {
    char bf[5010];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(bf, sizeof bf, fmt, ap);
    va_end(ap);
    return jabber_send(c, bf);
}

void jabber_iks_write(jabber_info* ji, iks* x, int header_mode) {
    if (!ji || !ji->chan || !x) return;
    if (!header_mode) {
        jabber_iks_drop_empty_resource(x, "to");
        jabber_iks_drop_empty_resource(x, "from");
    }
    const char* t = iks_to_text(x);
    if (!header_mode) {
        jabber_send(ji->chan, t);
        return;
    }
    // The childless stream element becomes the open tag that starts the stream.
    char* h = d_strdup(t);
    if (char* end = strstr(h, "/>")) {
        end[0] = '>';
        end[1] = 0;
    }
    jabber_send(ji->chan, h);
    d_free(h);
}

void jabber_iks_write_and_free(jabber_info* ji, iks* x) {
    jabber_iks_write(ji, x, 0);
    iks_delete(x);
}

iks* jabber_new_server_stream() {
    iks* x = iks_new("stream:stream");
    iks_insert_attrib(x, "xmlns:stream", STREAMS_NS);
    iks_insert_attrib(x, "xmlns", "jabber:server");
    iks_insert_attrib(x, "xmlns:db", "jabber:server:dialback");
    return x;
}

int jabber_error(jabber_info* ji, const char* text) {
    jabber_printf(ji->chan, "<stream:error>%s; connection closed.</stream:error>\n", text);
    // Closed by the channel layer once the error is written.
    ji->chan->keepalive = 0;
    ji->chan->to_free = 1;
    return 1;
}

int jabber_check_attrib(iks* x, const char* name, const char* value) {
    const char* v = x ? iks_find_attrib(x, name) : nullptr;
    return v && !strcmp(v, value);
}

int jabber_check_attrib_with_error(jabber_info* ji, iks* x, const char* name, const char* value) {
    if (jabber_check_attrib(x, name, value)) return 1;
    char bf[5000];
    snprintf(bf, sizeof bf, "expected attribute '%s' to have value '%s'", name, value);
    jabber_error(ji, bf);
    return 0;
}

// ---- Reading ----

chan* jabber_s_read(chan* c) {
    mivra_set_cmd("jabber_s_read");
    if (!chan_readin(c) || c->cinlen <= 0) return c;
    c->cin[c->cinlen] = 0;
    auto* ji = static_cast<jabber_info*>(c->jabber);
    if (!ji) {
        emsg("ji should not be null\n");
        c->cinlen = 0;
        return c;
    }
    if (char* t = trace_copy(c->cin)) {
        dmsg("\n\n[%d] Jabber in %s (%s):\n%s\n\n", c->id, chan_remote_host(c), host_or(ji, "unknown"), t);
        d_free(t);
    }
    const int n = c->cinlen;
    c->cinlen = 0;
    const int before = ji->packets;
    iks_parse(ji->parser, c->cin, static_cast<size_t>(n), 0);
    // The parser holds an element until its end: one that never ends may not
    // grow past the channels' input limit.
    ji->unparsed = ji->packets != before ? 0 : ji->unparsed + n;
    if (ji->unparsed > chan_max_in_bytes()) {
        imsg("Closing jabber stream [%d]: an element of more than %lld bytes\n", c->id,
             static_cast<long long>(chan_max_in_bytes()));
        chan_do_close(c);
    }
    return c;
}

void jabber_s_packet(jabber_info* ji, int type, iks* node) {
    const int id = ji && ji->chan ? ji->chan->id : 0;
    if (ji) ji->packets++;
    if (!node) {
        // The end of the peer's stream leaves the channel to the socket's close.
        dmsg("jabber_s_packet(%d,NULL)\n", id);
        return;
    }
    jabber_s_packet_do(ji, id, type, node);
    iks_delete(node);
}

chan* jabber_s_close(chan* c) {
    dmsg("jabber_s_close(%d)\n", c->id);
    c->to_free = 1;
    for (server_chan** p = &S.chans; *p;) {
        if ((*p)->c == c) {
            server_chan* gone = *p;
            *p = gone->next;
            d_free(gone);
        } else {
            p = &(*p)->next;
        }
    }
    return c;
}

// ---- Finding a stream ----

int jabber_claim_verified(const jabber_info* ji, const char* domain) {
    for (const jabber_claim* k = ji ? ji->claims : nullptr; k; k = k->next)
        if (!strcmp(k->domain, domain)) return k->verified;
    return 0;
}

namespace {
// An accepted stream answers for every domain claimed on it, an outgoing one for its host.
bool stream_for(const jabber_info* ji, const char* domain, unsigned int hash) {
    if (ji->host && ji->host_hash == hash && !strcmp(ji->host, domain)) return true;
    if (ji->outgoing) return false;
    for (const jabber_claim* k = ji->claims; k; k = k->next)
        if (!strcmp(k->domain, domain)) return true;
    return false;
}
} // namespace

chan* jabber_server_find_chan_do(const char* domain, int need_verified, int need_incoming, int need_outgoing) {
    if (!domain) return nullptr;
    const unsigned int hash = jabber_host_hash(domain);
    for (server_chan* e = S.chans; e; e = e->next) {
        auto* ji = static_cast<jabber_info*>(e->c->jabber);
        if (!ji || !ji->host) continue;
        if (!stream_for(ji, domain, hash)) continue;
        const int verified = ji->outgoing ? ji->verified : jabber_claim_verified(ji, domain);
        dmsg("jabber_server_find_chan_do(%s) chan %d outgoing %d verified %d\n", domain, e->c->id, ji->outgoing,
             verified);
        if (need_verified && !verified) continue;
        if (need_incoming && ji->outgoing) continue;
        if (need_outgoing && !ji->outgoing) continue;
        return e->c;
    }
    return nullptr;
}

// ---- The listening channel ----

chan* jabber_s_listen_close(chan* l) {
    dmsg("jabber_s_listen_close(%d)\n", l->id);
    if (l == S.listener) S.listener = nullptr;
    l->to_free = 1;
    return l;
}

int jabber_s_listen_port() { return S.listener ? S.listener->port : 0; }

int jabber_s_closed_port() {
    if (!jabber_enabled()) return 0;
    if (S.listener && S.listener->socket != CHAN_NO_SOCKET) return 0;
    return S.listener ? S.listener->port : static_cast<int>(ini_get_int(INI_jabber_server_port));
}

void jabber_s_listen_check() {
    const int want = static_cast<int>(ini_get_int(INI_jabber_server_port));
    if (S.listener && S.listener->port == want) return;
    if (S.listener) {
        chan* old = S.listener;
        S.listener = nullptr;
        old->keepalive = 0;
        old->close_cb = nullptr;
        chan_close2(old, 0, 1, 1);
    }
    chan* c = chan_new(2);
    if (!c) return;
    c->type = CHAN_LISTEN;
    c->host_id = -1;
    c->read_cb = jabber_s_listen_read;
    c->write_cb = chan_write;
    c->close_cb = jabber_s_listen_close;
    c->keepalive = 1;
    chan_add(c);
    S.listener = c;
    S.listen_port = want;
    c->port = want;
    int port = want;
    const int s = tcp_listen(&port, ini_get(INI_bind_address));
    if (s < 0) {
        // The channel keeps the port: no new try until the setting changes.
        emsg("Could not listen on jabber port %d %s\n", want, tcperror());
        return;
    }
    c->socket = s;
    tcp_chan_changed(c);
    imsg("We are now listening on port %d for jabber server connections\n", want);
    tmsg("We are now listening on port %d for jabber server connections\n", want);
}
