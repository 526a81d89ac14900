// Contacts of transport users: the friend entries (address friends) whose
// address carries the gateway's suffix, their presence subscriptions and
// states; the subscribed mark also lives in the friend file.
#include "jabber_int.h"
#include "jabber_s2s.h"

#include "common.h"
#include "decode.h"
#include "dmalloc.h"
#include "emsg.h"
#include "friends.h"
#include "lib.h"
#include "notice.h"
#include "timer.h"
#include "user_list.h"
#include "user_state.h"

#include <cstring>
#include <strings.h>

namespace {

// The owner's friends: the login's cached list, else the file (owned is then set).
user_list* friends_of(int uid, bool* owned) {
    *owned = false;
    if (uid <= 0) return nullptr;
    if (user_list* l = user_friends_read2(uid)) return l;
    *owned = true;
    return user_friends_read(uid);
}

void friends_done(int uid, user_list* l, bool owned, bool changed) {
    if (changed) user_friends_write(uid, l);
    if (owned) user_friends_free(l);
}

// The friend entry's bare address when it is an address friend of this transport user's gateway.
bool contact_address(const transport_user* tu, const user_list* f, char* bare) {
    if (f->id != USER_LIST_ADDRESS_ID || !f->address || !*f->address) return false;
    lib_extract_email_bf(f->address, bare, 5000);
    const char* at = strchr(bare, '@');
    return at && tu->suffix && !strcasecmp(at, tu->suffix);
}

user_list* friend_of(user_list* l, const jabber_contact* c) {
    char bare[5000];
    for (user_list* f = l; f; f = f->next) {
        if (f->id != USER_LIST_ADDRESS_ID || !f->address) continue;
        lib_extract_email_bf(f->address, bare, sizeof bare);
        if (!strcmp(bare, c->address)) return f;
    }
    return nullptr;
}

} // namespace

jabber_contact* jabber_find_contact(jabber_contact* list, const char* address) {
    for (jabber_contact* c = list; c && address; c = c->next)
        if (!strcmp(c->address, address)) return c;
    return nullptr;
}

jabber_contact* jabber_find_contact_for_user(int uid, const char* address) {
    const char* at = address ? strchr(address, '@') : nullptr;
    if (!at) return nullptr;
    for (transport_user* tu = jabber_get_transports_for_user(uid); tu; tu = tu->next_for_user)
        if (tu->suffix && !strcasecmp(tu->suffix, at))
            if (jabber_contact* c = jabber_find_contact(tu->contacts, address)) return c;
    return nullptr;
}

void jabber_transport_user_load_contacts(transport_user* tu) {
    dmsg("jabber_transport_user_load_contacts(%s)\n", tu->user_name);
    jabber_contact* old = tu->contacts;
    jabber_contact* fresh = nullptr;
    bool owned;
    user_list* l = friends_of(tu->uid, &owned);
    char bare[5000];
    for (const user_list* f = l; f; f = f->next) {
        if (!contact_address(tu, f, bare)) continue;
        jabber_contact* c = static_cast<jabber_contact*>(d_malloc(sizeof(jabber_contact)));
        c->address = d_strdup(bare);
        *strchr(bare, '@') = 0;
        c->jabber_address = strdupf("%s@%s/", bare, tu->gateway_domain);
        c->display_name = d_strdup(f->display ? f->display : "");
        c->state = USER_STATE_UNKNOWN;
        c->subscribed = f->gateway_subscribed;
        c->gateway_flag = f->gateway_flag;
        c->next = fresh;
        fresh = c;
    }
    friends_done(tu->uid, l, owned, false);
    tu->contacts = fresh;
    tu->contacts_loaded = 1;
    for (jabber_contact* c = fresh; c; c = c->next)
        if (const jabber_contact* o = jabber_find_contact(old, c->address)) {
            c->state = o->state;
            if (o->subscribed) c->subscribed = 1;
        }
    jabber_contact_list_free(old);
}

void jabber_transport_user_check_contacts_loaded(transport_user* tu) {
    if (!tu->contacts_loaded) jabber_transport_user_load_contacts(tu);
}

void jabber_transport_user_subscribe_presence(transport_user* tu, jabber_contact* c) {
    imsg("**** jabber_transport_user_subscribe_presence(%s,%s)\n", tu->full_name, c->jabber_address);
    iks* x = iks_new("presence");
    iks_insert_attrib(x, "to", c->jabber_address);
    iks_insert_attrib(x, "from", tu->full_name);
    iks_insert_attrib(x, "type", "subscribe");
    jabber_gateway_send(tu->gateway_domain, x, 1);
}

void jabber_transport_subscribe_contacts_now(transport_user* tu) {
    if (!tu->registered) return;
    for (jabber_contact* c = tu->contacts; c; c = c->next) {
        dmsg("subscribe contact %s subscribed %d\n", c->address, c->subscribed);
        if (!c->subscribed || tu->subscribe_all) jabber_transport_user_subscribe_presence(tu, c);
    }
}

void jabber_notify_user_of_state(transport_user* tu, jabber_contact* c, int loud) {
    imsg("tell user %s that [%s] is now in state %d\n", tu->user_name, c->address, c->state);
    loggedin_tell_one_who_has_friend(tu->uid, host_id(), USER_LIST_ADDRESS_ID, c->address, c->state, loud ? -1 : -2,
                                     c->status_text ? c->status_text : "");
}

void jabber_transport_contact_state_change(transport_user* tu, const char* address, int state) {
    imsg("jabber_transport_contact_state_change(%s,%s,%d)\n", tu->user_name, address, state);
    jabber_transport_user_check_contacts_loaded(tu);
    jabber_contact* c = jabber_find_contact(tu->contacts, address);
    if (!c) return;
    // Presence that comes with the connection itself is the gateway's roll-call, told quietly.
    const int loud = time_now() >= tu->connected_at + 6;
    c->state = state;
    jabber_transport_contact_set_me_subscribed_to_them(tu, c);
    jabber_notify_user_of_state(tu, c, loud);
}

void jabber_transport_contact_set_me_subscribed_to_them(transport_user* tu, jabber_contact* c) {
    dmsg("jabber_transport_contact_set_me_subscribed_to_them(%s,%s)\n", tu->user_name, c->address);
    if (c->subscribed) return;
    c->subscribed = 1;
    bool owned;
    user_list* l = friends_of(tu->uid, &owned);
    user_list* f = friend_of(l, c);
    const bool changed = f && f->gateway_subscribed == 0;
    if (changed) f->gateway_subscribed = 1;
    friends_done(tu->uid, l, owned, changed);
}

void jabber_transport_clear_all_friends_subsribed_status(transport_user* tu) {
    imsg("void jabber_transport_clear_all_friends_subsribed_status(%s)\n", tu->user_name);
    jabber_transport_user_check_contacts_loaded(tu);
    bool owned;
    user_list* l = friends_of(tu->uid, &owned);
    bool changed = false;
    for (jabber_contact* c = tu->contacts; c; c = c->next) {
        c->subscribed = 0;
        if (user_list* f = friend_of(l, c))
            if (f->gateway_subscribed) {
                f->gateway_subscribed = 0;
                changed = true;
            }
    }
    friends_done(tu->uid, l, owned, changed);
}
