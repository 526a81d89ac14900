// What gateways answer for transport users: registration, unregistration
// and name look-up replies, presence of the gateway itself (the account's
// state, with back-off after errors) and of contacts behind it.
#include "jabber_int.h"
#include "jabber_s2s.h"

#include "common.h"
#include "emsg.h"
#include "lang.h"
#include "lib.h"
#include "timer.h"
#include "uinfo.h"
#include "user.h"
#include "user_state.h"

#include <cstring>

namespace {

// The user part of a Jabber id: before '@', after a scheme ending in ':'; "" without '@'.
char* jid_user(const char* jid, char* bf) {
    // bf needs 5000 bytes. "icq:joe@host" gives "joe", and an id without '@' gives "".
    bf[0] = 0;
    const char* at = jid ? strchr(jid, '@') : nullptr;
    if (!at) return bf;
    const char* start = jid;
    // The search stops at the '@', so a colon in the host part is not taken for a scheme.
    if (const char* colon = static_cast<const char*>(memchr(jid, ':', static_cast<size_t>(at - jid))))
        start = colon + 1;
    const int n = static_cast<int>(at - start);
    ncpy(bf, start, n < 4999 ? n : 4999);
    return bf;
}

const char* from_server(const ikspak* pak) { return pak && pak->from && pak->from->server ? pak->from->server : ""; }
const char* from_user(const ikspak* pak) { return pak && pak->from && pak->from->user ? pak->from->user : ""; }

// Finds the account by the local user in "to" together with the gateway domain in "from", so a
// gateway reaches only accounts held with it. to_user is filled in even when nothing is found,
// since the callers name it in their error.
transport_user* addressed_user(iks* x, const ikspak* pak, char* to_user) {
    jid_user(jabber_iks_find_attrib(x, "to"), to_user);
    return jabber_transport_find_user(to_user, from_server(pak));
}

// The stanza turned round as a "subscribed" answer (the node is changed and left with the caller).
void answer_subscribed(const char* domain, iks* x) {
    iks_swap_from_to(x);
    jabber_iks_set_attrib(x, "type", "subscribed");
    jabber_gateway_send(domain, x, 0);
}

// Without text the element is still added, but empty.
void append_text_child(iks* q, const char* name, const char* text) {
    iks* c = iks_insert(q, name);
    if (text && *text) iks_insert_cdata(c, text, 0);
}

// The gateway's registration form filled in and sent back.
void fill_registration(transport_user* tu, const char* domain, iks* x, iks* q) {
    // The received form itself goes back as the answer, so fields not handled here return as the
    // gateway sent them.
    iks_swap_from_to(x);
    // jabber_server_iq_do recognises the gateway's reply to this form by the id "reg".
    jabber_iks_set_attrib(x, "id", "reg");
    jabber_iks_set_attrib(x, "type", "set");
    // A nick is sent only if the form asked for one.
    const bool nick = iks_find(q, "nick") != nullptr;
    // The form's own element is removed first, or the answer would hold two.
    jabber_iks_remove_child(q, "username");
    append_text_child(q, "username", tu->gateway_user);
    jabber_iks_remove_child(q, "password");
    append_text_child(q, "password", tu->gateway_password);
    if (nick) {
        jabber_iks_remove_child(q, "nick");
        append_text_child(q, "nick", user_display(host_id(), tu->uid));
    }
    jabber_iks_remove_child(q, "instructions");
    jabber_gateway_send(domain, x, 0);
}

void registration_form(transport_user* tu, const char* domain, iks* x, const ikspak* pak, const char* to_user) {
    // A form that arrives late or twice must not register the account again.
    if (tu->registered) {
        imsg("ignoring jabber:iq:register since user already registered\n");
        return;
    }
    iks* q = iks_first_tag(x);
    if (!q) return;
    if (iks_find(q, "registeredxx")) {
        imsg("User %s already registered with %s\n", to_user, from_server(pak));
        tu->registered = 1;
        jabber_transport_user_save(tu);
        jabber_transport_send_user_state(tu);
        return;
    }
    fill_registration(tu, domain, x, q);
}

// Without an error text the account keeps its message and its status.
void failure(transport_user* tu, iks* x, int could_not_connect) {
    const char* err = iks_get_error(x);
    if (!*err) return;
    jabber_set_fail_login_msg(tu, err, could_not_connect);
    jabber_transport_user_set_connected_status(tu, 0);
}

// An error from the gateway itself ends the login attempt and puts off the next one, for twice as
// long each time: 11, 22, 44 seconds and so on. With a first error at time 1000, wait_until
// becomes 1011.
void gateway_error_presence(transport_user* tu, iks* x, int could_not_connect) {
    failure(tu, x, could_not_connect);
    if (iks_get_error_code(x) == 407) {
        dmsg("got ecode 407 in a presence message\n");
        // Once this is cleared, registration_form fills in the gateway's form again instead of
        // ignoring it.
        tu->registered = 0;
        jabber_transport_user_save(tu);
        jabber_transport_send_user_state(tu);
    }
    tu->wait_for_offline_confirmation_before_connecting = 1;
    tu->retry_delay = tu->retry_delay ? tu->retry_delay * 2 : 11;
    imsg("*** Will retry jabber transport login in %d seconds\n", tu->retry_delay);
    tu->wait_until = time_now() + tu->retry_delay;
}

// Handles presence sent by the gateway itself, which tells how the account's login stands rather
// than how a contact is.
void gateway_presence(transport_user* tu, const char* domain, iks* x, const ikspak* pak, const char* type) {
    imsg("jabber server registered presence message\n");
    if (!strcmp(type, "subscribe")) {
        answer_subscribed(domain, x);
        jabber_transport_send_user_state(tu);
        return;
    }
    if (!strcmp(type, "probe")) {
        jabber_transport_send_user_state(tu);
        return;
    }
    // An empty type means available. Only that and "unavailable" say anything about the state.
    if (*type && strcmp(type, "unavailable")) return;
    const int s = jabber_presence_pak_to_state(pak);
    if (s == USER_STATE_UNKNOWN) return;
    if (s == USER_STATE_OFFLINE && tu->wait_for_offline_confirmation_before_connecting) {
        // Once the gateway confirms that the account is offline, the next login waits at least
        // five more seconds, but a longer back-off is never cut short. At time 1000 a wait_until
        // of 1002 becomes 1005, while 1011 stays.
        const int64_t at_least = time_now() + 5;
        if (tu->wait_until < at_least) tu->wait_until = at_least;
    }
    // The gateway's view differs from the user's real state, so the state is sent again to correct
    // it.
    if (s != jabber_transport_user_get_state(tu)) {
        imsg("Transport user %s out of sync with server (%s) state. Sending state now\n", tu->user_name,
             tu->gateway_domain);
        jabber_transport_send_user_state(tu);
    }
    // Presence as online or idle is taken as proof that the login worked.
    if (s == USER_STATE_ONLINE || s == USER_STATE_IDLE) jabber_server_user_connected_ok(tu);
}

void contact_presence(transport_user* tu, const char* domain, iks* x, const ikspak* pak, const char* type) {
    // Contacts are stored under the user part plus the gateway's suffix, so "12345" from the
    // "@icq" gateway is looked up as "12345@icq".
    const std::string address = std::string(from_user(pak)) + (tu->suffix ? tu->suffix : "");
    if (!strcmp(type, "subscribe")) {
        answer_subscribed(domain, x);
    } else if (!strcmp(type, "subscribed")) {
        if (jabber_contact* c = jabber_find_contact(tu->contacts, address.c_str()))
            jabber_transport_contact_set_me_subscribed_to_them(tu, c);
    } else {
        const int s = jabber_presence_pak_to_state(pak);
        if (s != USER_STATE_UNKNOWN) jabber_transport_contact_state_change(tu, address.c_str(), s);
    }
}

} // namespace

// Extended away counts as offline and away as idle; any other available presence is online.
// USER_STATE_UNKNOWN means the packet was not presence at all, and callers then change nothing.
int jabber_presence_pak_to_state(const ikspak* pak) {
    if (!pak || (pak->type != IKS_PAK_PRESENCE && pak->type != IKS_PAK_S10N)) return USER_STATE_UNKNOWN;
    if (pak->subtype != IKS_TYPE_AVAILABLE) return USER_STATE_OFFLINE;
    switch (pak->show) {
    case IKS_SHOW_XA: return USER_STATE_OFFLINE;
    case IKS_SHOW_AWAY: return USER_STATE_IDLE;
    default: return USER_STATE_ONLINE;
    }
}

// Checks what a stream delivered. The queue calls jabber_server_iq_do directly for its expired
// stanzas, which came from this server and have no stream to check.
void jabber_server_iq(jabber_info* ji, iks* x, ikspak* pak) {
    if (jabber_check_packet_ok(ji, x, pak)) jabber_server_iq_do(ji, ji->host, x, pak, 0);
}

void jabber_server_presence(jabber_info* ji, iks* x, ikspak* pak) {
    if (jabber_check_packet_ok(ji, x, pak)) jabber_server_presence_do(ji, ji->host, x, pak, 0);
}

// ji is null for an expired stanza from the queue; the domain is then the only way to know where
// answers go.
void jabber_server_iq_do(jabber_info* ji, const char* domain, iks* x, ikspak* pak, int could_not_connect) {
    char to_user[5000];
    transport_user* tu = addressed_user(x, pak, to_user);
    // Held as copies because the handlers below may rewrite these attributes when they turn the
    // stanza into an answer.
    const std::string type = jabber_iks_find_attrib(x, "type"), id = jabber_iks_find_attrib(x, "id");
    if (type == "error") {
        if ((id == "reg_req" || id == "reg") && tu) failure(tu, x, could_not_connect);
        // An error also completes a pending unregistration, and so does a request that expired in
        // the queue. Otherwise an account on a dead gateway could never be removed.
        if (id == "unreg_request" && tu && tu->unreg_pending) jabber_unreg_complete(tu);
        return;
    }
    if (type != "result") return; // gets and sets are never answered
    if (!tu) {
        if (ji) jabber_stanza_error(ji, x, 403, "Recipient (%s) does not exist", to_user);
        return;
    }
    if (id == "unreg_request") {
        // A result that nobody waits for must not delete the account.
        if (tu->unreg_pending) jabber_unreg_complete(tu);
    } else if (id == "lookup_name") {
        jabber_lookup_name_result(pak, x);
    } else if (id == "reg_req") {
        registration_form(tu, domain, x, pak, to_user);
    } else if (id == "reg") {
        if ((tu = addressed_user(x, pak, to_user))) {
            dmsg("got reg ok result\n");
            tu->registered = 1;
            tu->available_sent = 1;
            jabber_transport_user_save(tu);
            jabber_server_user_connected_ok(tu);
        }
    }
}

// Splits presence by sender: an address without a user part is the gateway itself, and one with a
// user part is a contact behind it.
void jabber_server_presence_do(jabber_info* ji, const char* domain, iks* x, ikspak* pak, int could_not_connect) {
    char to_user[5000];
    transport_user* tu = addressed_user(x, pak, to_user);
    const std::string type = jabber_iks_find_attrib(x, "type");
    if (!tu) {
        // An error is not answered with an error, and without a stream there is nobody to answer.
        if (type != "error" && ji) jabber_stanza_error(ji, x, 403, "Recipient (%s) does not exist", to_user);
        return;
    }
    const bool from_gateway = !*from_user(pak);
    if (type == "error") {
        imsg("got an error presence message\n");
        // An error about a single contact says nothing about the account's login, so it is
        // dropped.
        if (from_gateway) gateway_error_presence(tu, x, could_not_connect);
        return;
    }
    if (from_gateway) gateway_presence(tu, domain, x, pak, type.c_str());
    else contact_presence(tu, domain, x, pak, type.c_str());
}

// Switches to the user's language for texts made outside that user's own request. Each call needs
// a matching jabber_set_lang_revert_for_user.
void jabber_set_lang_for_user(const transport_user* tu) {
    if (const uinfo* u = uinfo_find(host_id(), tu->uid, 0)) lang_set(uinfo_gets(u, field_language));
}

void jabber_set_lang_revert_for_user(const transport_user* tu) {
    // The same look-up as in jabber_set_lang_for_user, so a language is reverted only for a user
    // for whom one could be set.
    if (uinfo_find(host_id(), tu->uid, 0)) lang_revert();
}

void jabber_set_fail_login_msg(transport_user* tu, const char* text, int could_not_connect) {
    // This text is already a complete message from this server. Other texts are the gateway's own
    // words and get its name in front, as in "icq.localhost said: ...".
    if (could_not_connect) {
        jabber_replace_text(&tu->fail_login_msg, text ? text : "");
        return;
    }
    char bf[5000];
    jabber_set_lang_for_user(tu);
    lang_nsprintf(bf, 4998, lang_getf("%s said: %s"), tu->gateway_domain, text ? text : "");
    jabber_set_lang_revert_for_user(tu);
    jabber_replace_text(&tu->fail_login_msg, bf);
}

// Removes the account for good. The callers here do not use tu afterwards, and new ones should not
// either.
void jabber_unreg_complete(transport_user* tu) {
    imsg("jabber_unreg_complete(%s,%s)\n", tu->user_name, tu->gateway_domain);
    // Counted only the first time, so an entry already marked as deleted does not raise the count
    // twice.
    if (!tu->deleted) jabber_count_invalid_entry();
    tu->deleted = 1;
    // Saved with the deleted mark before the entry goes, as the save still needs the record.
    jabber_transport_user_save(tu);
    jabber_transport_user_delete_entry(tu);
}

// Runs after a registration and again for each online or idle presence from the gateway, so it has
// to bear being repeated.
void jabber_server_user_connected_ok(transport_user* tu) {
    jabber_transport_user_set_connected_status(tu, 2);
    tu->logged_in = 1;
    tu->connected_at = time_now();
    // The contacts must be loaded before they can be subscribed below.
    jabber_transport_user_check_contacts_loaded(tu);
    dmsg("subscribe contacts now\n");
    // The flag keeps repeated presence from sending every subscription again.
    if (!tu->contacts_subscribed) {
        tu->contacts_subscribed = 1;
        jabber_transport_subscribe_contacts_now(tu);
    }
}
