// Display names of gateway addresses (a cache of vCard names), and the
// messages held up to 5 seconds while the sender's name is asked for.
#include "jabber_int.h"
#include "jabber_s2s.h"

#include "common.h"
#include "dmalloc.h"
#include "emsg.h"
#include "hash_table.h"
#include "lib.h"
#include "timer.h"

#include <cstring>

namespace {

constexpr int NAME_BUCKETS = 1000;
constexpr int NAMES_PER_BUCKET = 10;
constexpr int HOLD_SECS = 5;

struct display_name_entry {
    char* address;
    char* name;
};

struct delayed_message {
    int64_t expires;
    char* sender;
    iks* node;
    delayed_message* next;
};

hash_table* jabber_display_name_cache = nullptr;
delayed_message* delayed_messages = nullptr;

void entry_free(void* p) {
    display_name_entry* e = static_cast<display_name_entry*>(p);
    d_free(e->address);
    d_free(e->name);
    d_free(e);
}

int entry_match(void* data, void* key) {
    return !strcmp(static_cast<display_name_entry*>(data)->address, static_cast<const char*>(key));
}

void delayed_message_free(delayed_message* m) {
    imsg("&&&&&&&&&&&&& freeing a delayed message\n");
    iks_delete(m->node);
    d_free(m->sender);
    d_free(m);
}

void delayed_message_deliver_now(delayed_message* m) {
    dmsg("delayed_message_deliver_now (%s)\n", m->sender);
    ikspak* pak = iks_packet(m->node);
    char err[5000] = "";
    if (jabber_server_message_do(m->node, pak, err, 0, 1)) return;
    imsg("delayed_message_deliver_now failed(%s)(%s)\n", m->sender, err);
    const std::string domain = pak && pak->from && pak->from->server ? pak->from->server : "";
    iks_swap_from_to(m->node);
    jabber_iks_set_attrib(m->node, "type", "error");
    iks_insert_cdata(iks_insert(m->node, "error"), err, 0);
    jabber_gateway_send(domain.c_str(), m->node, 0);
}

// Delivers and frees every held message that pick chooses, unlinking it.
template <class Pick> void release(Pick pick) {
    delayed_message** link = &delayed_messages;
    while (delayed_message* m = *link) {
        if (!pick(m)) {
            link = &m->next;
            continue;
        }
        *link = m->next; // unlinked first: delivery may hold a new message
        delayed_message_deliver_now(m);
        delayed_message_free(m);
    }
}

} // namespace

const char* jabber_display_name_cache_lookup(const char* address) {
    if (!jabber_display_name_cache || !address) return nullptr;
    const int b = str_hash(address, NAME_BUCKETS);
    void* e = hash_table_find(jabber_display_name_cache, b, const_cast<char*>(address), entry_match, 0);
    return e ? static_cast<display_name_entry*>(e)->name : nullptr;
}

void jabber_display_name_cache_set(const char* address, const char* name) {
    if (!address) return;
    if (!name) name = "";
    dmsg("jabber_display_name_cache_set(%s,%s)\n", address, name);
    if (!jabber_display_name_cache) jabber_display_name_cache = hash_table_new(NAME_BUCKETS);
    const int b = str_hash(address, NAME_BUCKETS);
    void* found = hash_table_find(jabber_display_name_cache, b, const_cast<char*>(address), entry_match, 0);
    if (found) {
        display_name_entry* e = static_cast<display_name_entry*>(found);
        if (*name) jabber_replace_text(&e->name, name);
        return;
    }
    dmsg("not found, creating entry\n");
    display_name_entry* e = static_cast<display_name_entry*>(d_malloc(sizeof(display_name_entry)));
    e->address = d_strdup(address);
    e->name = d_strdup(name);
    hash_table_add_entry(jabber_display_name_cache, b, e);
    hash_table_trim_to_length(jabber_display_name_cache, b, NAMES_PER_BUCKET, entry_free);
}

void jabber_display_name_cache_clear() {
    if (jabber_display_name_cache) hash_table_free_fn(jabber_display_name_cache, entry_free);
    jabber_display_name_cache = nullptr;
}

void jabber_lookup_user_name(transport_user* tu, const char* address) {
    iks* x = iks_new("iq");
    iks_insert_attrib(x, "type", "get");
    iks_insert_attrib(x, "to", address);
    iks_insert_attrib(x, "from", tu->full_name);
    iks_insert_attrib(x, "id", "lookup_name");
    iks_insert_attrib(iks_insert(x, "vCard"), "xmlns", "vcard-temp");
    jabber_gateway_send(tu->gateway_domain, x, 1);
}

void jabber_lookup_name_result(ikspak* pak, iks* x) {
    iks* v = iks_find(x, "vCard");
    if (!v) return;
    const char* name = "";
    if (iks* fn = iks_find(v, "FN")) name = iks_get_first_child_data(fn);
    if (!*name)
        if (iks* nick = iks_find(v, "NICKNAME")) name = iks_get_first_child_data(nick);
    if (pak && pak->from && pak->from->full && *pak->from->full) jabber_lookup_user_name_cb(pak->from->full, name);
}

void jabber_lookup_user_name_cb(const char* address, const char* name) {
    imsg("jabber_lookup_user_name_cb(%s,%s)\n", address, name);
    jabber_display_name_cache_set(address, name);
    const std::string sender = address;
    release([&sender](const delayed_message* m) { return sender == m->sender; });
}

void delayed_message_add(const char* sender, iks* x) {
    imsg("&&&&&&&&&&&&& creating a delayed message\n");
    delayed_message* m = static_cast<delayed_message*>(d_malloc(sizeof(delayed_message)));
    m->expires = time_now() + HOLD_SECS;
    m->sender = d_strdup(sender ? sender : "");
    m->node = iks_dup(x);
    m->next = delayed_messages;
    delayed_messages = m;
}

void delayed_messages_expire() {
    const int64_t now = time_now();
    release([now](const delayed_message* m) {
        if (m->expires > now) return false;
        dmsg("expire delayed message from [%s]. Should do stuff here.\n", m->sender);
        jabber_display_name_cache_set(m->sender, "");
        return true;
    });
}

int delayed_messages_count() {
    int n = 0;
    for (const delayed_message* m = delayed_messages; m; m = m->next) n++;
    return n;
}

void jabber_delayed_message_free_all_and_deliver_now() {
    imsg("jabber_delayed_message_free_all_and_deliver_now()\n");
    release([](const delayed_message*) { return true; });
    imsg("jabber_delayed_message_free_all_and_deliver_now done()\n");
}
