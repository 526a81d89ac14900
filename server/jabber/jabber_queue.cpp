// Stanzas to other Jabber servers: written at once on a ready outgoing
// stream, else held for up to the remote-server time-out while a stream is
// opened and proved; those that cannot leave in time become errors for the
// local user they came from.
#include "jabber_int.h"

#include "chan.h"
#include "dmalloc.h"
#include "emsg.h"
#include "hash_table.h"
#include "lang.h"
#include "timer.h"

#include <cstring>

namespace {

// One waiting stanza. The record owns host and node, and both go with it in jabber_to_send_free.
struct jabber_to_send {
    int64_t expires;
    char* host;
    unsigned int host_hash;
    iks* node;
    int need_verified;
};

// Oldest first, created by the first stanza that has to wait and null until then.
linked_list* server_send_pending = nullptr;

void jabber_to_send_free(jabber_to_send* r) {
    if (!r) return;
    iks_delete(r->node);
    d_free(r->host);
    d_free(r);
}

void jabber_to_send_add(jabber_to_send* r) {
    if (!server_send_pending) server_send_pending = linked_list_new();
    linked_list_add_entry_to_end(server_send_pending, r);
}

void send_on(chan* c, iks* x) {
    if (auto* ji = static_cast<jabber_info*>(c->jabber)) jabber_iks_write(ji, x, 0);
}

// The newest outgoing stream to the record's domain, verified or not.
chan* first_outgoing(const jabber_to_send* r) {
    return jabber_server_find_chan_do(r->host, 0, 0, 1);
}

// Turns the stanza into an error that seems to come from the unreachable domain and feeds it to
// the handlers for received stanzas, with could_not_connect set. The node still belongs to the
// record, and the caller frees both.
void expire(jabber_to_send* r) {
    iks* x = r->node;
    // Taken before the addresses are swapped, so the log shows the stanza as it was to be sent,
    // and masked because it can carry passwords.
    char* text = d_strdup(iks_to_text(x));
    jabber_mask_wire(text);
    iks_swap_from_to(x);
    ikspak* pak = iks_packet(x);
    imsg("*** expire jabber_to_send packet\n\n%s\n\n", text);
    // An error is never answered with another error, or two servers could go on bouncing them.
    if (!strcmp(jabber_iks_find_attrib(x, "type"), "error")) {
        imsg("Ignoring error packet that can't be sent\n\n%s\n\n", text);
        d_free(text);
        return;
    }
    d_free(text);
    if (pak->type == IKS_PAK_MESSAGE) {
        jabber_iks_set_attrib(x, "type", "error");
        // The packet is parsed again because its subtype was read from the old type attribute.
        pak = iks_packet(x);
        char err[5000] = "";
        jabber_server_message_do(x, pak, err, 1, 0);
        return;
    }
    char bf[4991];
    // The addresses are already swapped, so from is now the remote domain that could not be
    // reached.
    jabber_could_not_connect_text(bf, sizeof bf, pak->from ? pak->from->server : "");
    iks_insert_cdata(iks_insert(x, "error"), bf, 0);
    jabber_iks_set_attrib(x, "type", "error");
    pak = iks_packet(x);
    // No stream delivered this stanza, so the handlers get a null stream and the record's host as
    // the domain.
    if (pak->type == IKS_PAK_PRESENCE || pak->type == IKS_PAK_S10N)
        jabber_server_presence_do(nullptr, r->host, x, pak, 1);
    else if (pak->type == IKS_PAK_IQ)
        jabber_server_iq_do(nullptr, r->host, x, pak, 1);
}

// 1 when the record is settled (sent or expired) and freed.
int jabber_server_pending_connect_one(jabber_to_send* r, int64_t now) {
    dmsg("jabber_server_pending_connect_one()\n");
    chan* c = first_outgoing(r);
    if (c) {
        auto* ji = static_cast<jabber_info*>(c->jabber);
        // A stanza that needs no proof may leave once the stream header is out; others wait until
        // the domain is verified.
        if (ji->verified || (ji->header_sent && !r->need_verified)) {
            send_on(c, r->node);
            jabber_to_send_free(r);
            return 1;
        }
        dmsg("not sending pending as not authenticated yet\n");
    }
    // Tested after the attempt to send, so a late stanza still leaves if its stream has just
    // become ready. With a time-out of 15, one queued at 100 expires at 115: the pass at 115 keeps
    // it and the pass at 116 gives it up.
    if (r->expires < now) {
        expire(r);
        jabber_to_send_free(r);
        return 1;
    }
    // A stream that exists but is still being proved is left to finish, and no second one is
    // opened.
    if (!c) jabber_server_connect(r->host);
    return 0;
}

} // namespace

void jabber_server_send(const char* domain, iks* x, int owned) { jabber_server_send_do(domain, x, 1, owned); }

// With owned 1 the node is used up on both paths, deleted after the write or kept in the record,
// so the caller must not touch it again. A null domain is treated as "".
void jabber_server_send_do(const char* domain, iks* x, int need_verified, int owned) {
    if (!x) return;
    if (!domain) domain = "";
    if (chan* c = jabber_server_find_chan_do(domain, need_verified, 0, 1)) {
        dmsg("send now to %s\n", domain);
        send_on(c, x);
        if (owned) iks_delete(x);
        return;
    }
    dmsg("send delayed to %s\n", domain);
    if (log_debug()) {
        char* t = d_strdup(iks_to_text(x));
        jabber_mask_wire(t);
        dmsg("delayed data is [%s]\n", t);
        d_free(t);
    }
    auto* r = static_cast<jabber_to_send*>(d_malloc(sizeof(jabber_to_send)));
    r->expires = time_now() + jabber_remote_server_timeout();
    r->host = d_strdup(domain);
    r->host_hash = jabber_host_hash(domain);
    // The record frees its node later, so a caller that keeps its own needs a copy made here.
    r->node = owned ? x : iks_dup(x);
    r->need_verified = need_verified;
    jabber_to_send_add(r);
    // Connects at once only if no outgoing stream exists, proved or not. A stanza that needs no
    // proof gets its stream from the next pending pass.
    if (need_verified && !jabber_server_find_chan_do(domain, 0, 0, 1)) {
        imsg("No connection currently open to %s, so opening one now\n", domain);
        jabber_server_connect(domain);
    }
}

void jabber_server_pending_connect() {
    if (!server_send_pending) return;
    // Read once, so all records of a pass are judged by the same time.
    const int64_t now = time_now();
    for (linked_list_entry* e = server_send_pending->head; e;) {
        linked_list_entry* next = e->next;
        if (jabber_server_pending_connect_one(static_cast<jabber_to_send*>(e->data), now)) {
            // A handler may have appended behind e; take the link again after it.
            next = e->next;
            // The record has already been freed; only its list entry is left to remove.
            linked_list_delete_entry(server_send_pending, e);
        }
        e = next;
    }
}

int jabber_server_pending_count() { return server_send_pending ? server_send_pending->count : 0; }

void jabber_server_pending_free_all() {
    if (!server_send_pending) return;
    linked_list_free_fn(server_send_pending, [](void* d) { jabber_to_send_free(static_cast<jabber_to_send*>(d)); });
    // Lets a later stanza start a new list and makes a second call harmless.
    server_send_pending = nullptr;
}
