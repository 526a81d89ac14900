// What the rest of the server asks of the gateway for local users: their
// logins, friends and preferences, whether a recipient is a gateway address,
// sending a message to one, and a gateway friend's state.
#include "jabber.h"
#include "jabber_int.h"
#include "jabber_s2s.h"

#include "common.h"
#include "decode.h"
#include "emsg.h"
#include "lang.h"
#include "umsg.h"
#include "user_state.h"

#include <cstring>

namespace {

constexpr int RESULT_MAX = 4999;

void (*send_hook)(const char* domain, iks* x) = nullptr;

} // namespace

void jabber_gateway_set_send_hook(void (*fn)(const char* domain, iks* x)) { send_hook = fn; }

void jabber_gateway_send(const char* domain, iks* x, int owned) {
    if (!send_hook) {
        jabber_server_send(domain, x, owned);
        return;
    }
    send_hook(domain, x);
    if (owned) iks_delete(x);
}

void jabber_user_login(int uid) {
    if (!jabber_enabled()) return;
    imsg("jabber_user_login(%d)\n", uid);
    jabber_transport_parse_prefs(uid);
    for (transport_user* tu = jabber_get_transports_for_user(uid); tu; tu = tu->next_for_user)
        if (tu->registered) jabber_transport_user_load_contacts(tu);
}

void jabber_user_logout(int uid) { imsg("jabber_user_logout(%d)\n", uid); }

void jabber_user_friends_changed(int uid) {
    if (!jabber_enabled()) return;
    dmsg("jabber_user_friends_changed(%d)\n", uid);
    for (transport_user* tu = jabber_get_transports_for_user(uid); tu; tu = tu->next_for_user) {
        jabber_transport_user_load_contacts(tu);
        jabber_transport_subscribe_contacts_now(tu);
    }
}

void jabber_user_prefs_changed(int uid) {
    if (!jabber_enabled()) return;
    imsg("jabber_user_prefs_changed(%d)\n", uid);
    jabber_transport_parse_prefs(uid);
    for (transport_user* tu = jabber_get_transports_for_user(uid); tu; tu = tu->next_for_user) tu->retry_delay = 0;
}

int jabber_is_jabber_user(int uid, const char* recipient) {
    if (!jabber_enabled()) return 0;
    char address[5000];
    lib_extract_email_bf(recipient ? recipient : "", address, sizeof address);
    const char* at = strchr(address, '@');
    if (!at) return 0;
    return jabber_transport_find_uid_by_suffix(uid, at) || jabber_transport_find_suffix(at);
}

int jabber_send_message(int uid, const char* recipient, const umessage_parameters* m, char* result) {
    result[0] = 0;
    if (!jabber_enabled()) {
        ncpy(result, "Jabber is disabled on this server", RESULT_MAX);
        return 0;
    }
    char address[5000];
    dmsg("jabber_send_message(%d,%s)\n", uid, recipient ? recipient : "");
    lib_extract_email_bf(recipient ? recipient : "", address, sizeof address);
    dmsg("jabber_send_message address [%s]\n", address);
    char* at = strchr(address, '@');
    if (!at) {
        ncpy(result, "Must be an @ symbol in recipient name", RESULT_MAX);
        return 0;
    }
    transport_user* tu = jabber_transport_find_uid_by_suffix(uid, at);
    if (!tu) {
        if (const transport* t = jabber_transport_find_suffix(at))
            lang_nsprintf(result, RESULT_MAX,
                          lang_getf("You can't send messages to %s users until you have set up your %s preferences."),
                          t->description, t->description);
        else
            safe_snprintf(result, RESULT_MAX + 1, "Transport user %d,%s not found", uid, at + 1);
        return 0;
    }
    if (!tu->registered) {
        lang_nsprintf(result, RESULT_MAX, lang_getf("You have not been successfully connected to %s yet. Reason: %s"),
                      tu->description, jabber_transport_user_fail_login_msg(tu));
        return 0;
    }
    if (tu->connected_status != 2) {
        lang_nsprintf(result, RESULT_MAX, lang_getf("You are not currently connected to %s. Reason: %s"),
                      tu->description, jabber_transport_user_fail_login_msg(tu));
        return 0;
    }
    if (m->num_attachments > 0) {
        lang_nsprintf(result, RESULT_MAX, lang_getf("Sending attachments to %s is not currently supported"),
                      tu->description);
        return 0;
    }
    *at = 0;
    iks* x = iks_new("message");
    iks_insert_attrib(x, "to", stringf("%s@%s/", address, tu->gateway_domain));
    iks_insert_attrib(x, "from", tu->full_name);
    iks_insert_attrib(x, "type", "chat");
    iks* body = iks_insert(x, "body");
    if (m->message && *m->message) iks_insert_cdata(body, m->message, 0);
    if (m->subject && *m->subject) iks_insert_cdata(iks_insert(x, "subject"), m->subject, 0);
    jabber_gateway_send(tu->gateway_domain, x, 1);
    lang_nsprintf(result, RESULT_MAX, lang_getf("Message sent to %s user"), at + 1);
    return 1;
}

int jabber_get_state(int uid, const char* address) {
    if (!jabber_enabled() || !address) return USER_STATE_UNKNOWN;
    dmsg("jabber_get_state(%d,%s)\n", uid, address);
    const jabber_contact* c = jabber_find_contact_for_user(uid, address);
    return c ? c->state : USER_STATE_UNKNOWN;
}
