// Server dialback on every stream (originating, receiving and authoritative
// roles) and the dispatch of ordinary stanzas to their handlers.
#include "jabber_int.h"

#include "chan.h"
#include "dmalloc.h"
#include "emsg.h"

#include <cstring>

namespace {

jabber_info* info_of(chan* c) { return c ? static_cast<jabber_info*>(c->jabber) : nullptr; }

void set_text(char** field, const char* value) {
    if (*field) d_free(*field);
    *field = d_strdup(value);
}

// A db:result request starts its domain unverified on this stream, whatever
// it was before: only the answer to this request may prove it.
void claim_start(jabber_info* ji, const char* domain) {
    for (jabber_claim* k = ji->claims; k; k = k->next)
        if (!strcmp(k->domain, domain)) {
            k->verified = 0;
            return;
        }
    auto* k = static_cast<jabber_claim*>(d_malloc(sizeof(jabber_claim)));
    k->domain = d_strdup(domain);
    k->next = ji->claims;
    ji->claims = k;
}

// 1 when the answer names a claim of the stream; sets it.
int claim_set(jabber_info* ji, const char* domain, int verified) {
    for (jabber_claim* k = ji->claims; k; k = k->next)
        if (!strcmp(k->domain, domain)) {
            k->verified = verified;
            return 1;
        }
    return 0;
}

iks* dialback_node(const char* name, const char* to, const char* from) {
    iks* x = iks_new(name);
    iks_insert_attrib(x, "to", to);
    iks_insert_attrib(x, "from", from);
    return x;
}

void accepted_header(jabber_info* ji, iks* x) {
    if (!jabber_check_attrib_with_error(ji, x, "xmlns", "jabber:server")) return;
    if (!jabber_check_attrib_with_error(ji, x, "xmlns:db", "jabber:server:dialback")) return;
    iks* h = jabber_new_server_stream();
    iks_insert_attrib(h, "id", ji->stream_id ? ji->stream_id : "");
    jabber_iks_write(ji, h, 1);
    iks_delete(h);
    ji->header_sent = 1;
    if (ji->chan) ji->chan->opening_due = 0;
}

void outgoing_header(jabber_info* ji, iks* x) {
    set_text(&ji->stream_id, jabber_iks_find_attrib(x, "id"));
    if (!ji->dialback_key) ji->dialback_key = jabber_create_dialback_or_id_key();
    if (!ji->dialback_key) {
        chan_do_close(ji->chan);
        return;
    }
    iks* r = dialback_node("db:result", ji->host ? ji->host : "", jabber_domain());
    iks_insert_cdata(r, ji->dialback_key, 0);
    jabber_iks_write_and_free(ji, r);
}

// The authoritative server's answer, on our outgoing stream to the domain.
void verify_answer(jabber_info* ji, const char* id, const char* type) {
    if (!ji->outgoing || !ji->host) return;
    jabber_info* in = info_of(jabber_server_find_chan_do(ji->host, 0, 1, 0));
    if (!in || !in->stream_id || strcmp(in->stream_id, id)) return;
    const int valid = !strcmp(type, "valid");
    if (!claim_set(in, ji->host, valid)) return;
    if (in->host && !strcmp(in->host, ji->host)) in->verified = valid;
    iks* r = dialback_node("db:result", ji->host, jabber_domain());
    iks_insert_attrib(r, "type", valid ? "valid" : "invalid");
    jabber_iks_write_and_free(in, r);
}

// A receiving server asks us whether a key came from us.
void verify_request(jabber_info* ji, iks* x, const char* from, const char* to, const char* id) {
    const char* key = iks_get_first_child_data(x);
    jabber_info* out = info_of(jabber_server_find_chan_do(from, 0, 0, 1));
    const char* why = nullptr;
    if (!out) {
        imsg("No outgoing channel for host [%s]\n", from);
        why = "no stream";
    } else if (!out->dialback_key) {
        imsg("Outgoing channel to host [%s] has not created a dialback key yet\n", from);
        why = "no key";
    } else if (!out->stream_id) {
        imsg("Outgoing channel to host [%s] did not receive a stream id\n", from);
        why = "no id";
    } else if (!key[0] || strcmp(key, out->dialback_key)) {
        imsg("Outgoing channel to host [%s]. Dialback key does not match\n", from);
        why = "key";
    } else if (!id[0] || strcmp(id, out->stream_id)) {
        imsg("Outgoing channel to host [%s]. Stream id does not match [%s],[%s]\n", from, id, out->stream_id);
        why = "id";
    }
    iks* r = dialback_node("db:verify", from, to);
    iks_insert_attrib(r, "id", id);
    iks_insert_attrib(r, "type", why ? "invalid" : "valid");
    jabber_iks_write_and_free(ji, r);
}

void result(jabber_info* ji, iks* x, const char* from, const char* to, const char* type) {
    if (!strcmp(type, "invalid")) {
        imsg("jabber:error: DB_RESULT INVALID (%s)", ji->host ? ji->host : "");
        chan_do_close(ji->chan);
        return;
    }
    if (!strcmp(type, "valid")) {
        if (ji->outgoing) ji->verified = 1;
        return;
    }
    if (ji->outgoing) {
        imsg("jabber:error: got a db:result request on outgoing channel (%s)\n", ji->host ? ji->host : "");
        chan_do_close(ji->chan);
        return;
    }
    const char* key = iks_get_first_child_data(x);
    if (!key[0]) {
        imsg("Empty db:result call\n");
        return;
    }
    set_text(&ji->host, from);
    ji->host_hash = jabber_host_hash(from);
    ji->verified = 0;
    claim_start(ji, from);
    iks* v = dialback_node("db:verify", from, to);
    iks_insert_attrib(v, "id", ji->stream_id ? ji->stream_id : "");
    iks_insert_cdata(v, key, 0);
    jabber_server_send_do(from, v, 0, 1);
}

} // namespace

void jabber_s_packet_do(jabber_info* ji, int chan_id, int type, iks* x) {
    if (!ji || !x) {
        dmsg("jabber_s_packet(%d,%p->x=NULL)\n", chan_id, static_cast<void*>(ji));
        return;
    }
    const char* from = jabber_iks_find_attrib(x, "from");
    const char* to = jabber_iks_find_attrib(x, "to");
    const char* id = jabber_iks_find_attrib(x, "id");
    const char* stype = jabber_iks_find_attrib(x, "type");
    const char* name = iks_name(x);
    if (type == IKS_NODE_START && !ji->header_sent) {
        accepted_header(ji, x);
        return;
    }
    if (type == IKS_NODE_START && ji->outgoing) {
        outgoing_header(ji, x);
        return;
    }
    if (!strcmp(name, "db:verify")) {
        if (!strcmp(stype, "valid") || !strcmp(stype, "invalid"))
            verify_answer(ji, id, stype);
        else
            verify_request(ji, x, from, to, id);
        return;
    }
    if (!strcmp(name, "db:result")) {
        result(ji, x, from, to, stype);
        return;
    }
    const int is_error = !strcmp(stype, "error");
    if (is_error) {
        imsg("Got Jabber Error:\n");
        imsg("%s\n", iks_to_text(x));
    }
    ikspak* pak = iks_packet(x);
    if (!strcmp(name, "iq"))
        jabber_server_iq(ji, x, pak);
    else if (!strcmp(name, "message"))
        jabber_server_message(ji, x, pak);
    else if (!strcmp(name, "presence"))
        jabber_server_presence(ji, x, pak);
    else if (!is_error)
        imsg("unrecognized jabber stanza (%s)\n", name);
}
