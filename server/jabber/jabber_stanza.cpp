// Admission of stanzas received on a stream, stanza errors, and messages
// from gateways delivered to the local user who owns the transport account.
#include "jabber_int.h"

#include "dlib.h"
#include "dmalloc.h"
#include "emsg.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "safe.h"
#include "timer.h"
#include "umsg.h"
#include "user.h"
#include "user_rights.h"
#include "uinfo.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char* const NOT_CONNECTED_TEXT = "Sending message failed, user is not connected.";

iks* first_tag(iks* x, const char* name) {
    for (iks* c = x ? iks_child(x) : nullptr; c; c = iks_next(c))
        if (iks_type(c) == IKS_TAG && !strcmp(iks_name(c), name)) return c;
    return nullptr;
}

const char* part(const char* p) { return p ? p : ""; }

// What an error stanza says went wrong: the text of its error element, else
// of the element's text child, else the name of its condition, else a text
// of our own.
std::string error_reason(iks* x) {
    iks* e = first_tag(x, "error");
    if (!e) return lang_get("No Message");
    if (const char* t = iks_get_error(x); t[0]) return t;
    if (const char* t = iks_get_first_child_data(first_tag(e, "text")); t[0]) return t;
    for (iks* c = iks_child(e); c; c = iks_next(c))
        if (iks_type(c) == IKS_TAG && strcmp(iks_name(c), "text")) return iks_name(c);
    return lang_get("No Message");
}

// An accepted stream may carry several domains; it counts as proved once one is.
bool stream_proved(const jabber_info* ji) {
    if (!ji) return false;
    if (ji->outgoing) return ji->verified != 0;
    for (const jabber_claim* k = ji->claims; k; k = k->next)
        if (k->verified) return true;
    return false;
}

} // namespace

void jabber_stanza_error(jabber_info* ji, iks* x, int code, const char* fmt, ...) {
    char text[4998];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    while (iks_find_attrib(x, "type")) {
        dmsg("removing type attribute\n");
        jabber_iks_remove_attrib(x, "type");
        if (iks_find_attrib(x, "type")) break; // the library kept it: no endless loop
    }
    iks_swap_from_to(x);
    iks_insert_attrib(x, "type", "error");
    iks* e = iks_insert(x, "error");
    iks_insert_attrib(e, "code", std::to_string(code).c_str());
    iks_insert_cdata(e, text, 0);
    jabber_iks_write(ji, x, 0);
}

int jabber_server_check_done_dialback(jabber_info* ji, iks* x) {
    if (stream_proved(ji)) return 1;
    jabber_stanza_error(ji, x, 401, "Server dialback authentication must be completed before you can do anything else");
    return 0;
}

int jabber_check_packet_ok(jabber_info* ji, iks* x, ikspak* pak) {
    const char* from_domain = pak && pak->from ? part(pak->from->server) : "";
    if (!jabber_server_check_done_dialback(ji, x)) return 0;
    const char* from = jabber_iks_find_attrib(x, "from");
    const char* to = jabber_iks_find_attrib(x, "to");
    if (!from[0]) {
        jabber_stanza_error(ji, x, 403, "You must supply a valid from field");
        return 0;
    }
    if (!to[0]) {
        jabber_stanza_error(ji, x, 403, "You must supply a valid to field");
        return 0;
    }
    // Each domain only once proved on this very stream.
    const bool from_ok = ji->outgoing ? (ji->host && !strcmp(from_domain, ji->host))
                                      : jabber_claim_verified(ji, from_domain) != 0;
    if (!from_ok) {
        const std::string f = from_domain, h = part(ji->host);
        jabber_stanza_error(ji, x, 403, "From server name does not match verified host name (%s)(%s)", f.c_str(),
                            h.c_str());
        return 0;
    }
    iksid* tid = iks_id_new(iks_stack(x), to);
    const std::string to_domain = tid ? part(tid->server) : "";
    if (to_domain != jabber_domain()) {
        const std::string d = jabber_domain();
        jabber_stanza_error(ji, x, 403, "To server name does not match our host name (%s)(%s)", to_domain.c_str(),
                            d.c_str());
        return 0;
    }
    return 1;
}

void jabber_could_not_connect_text(char* bf, int size, const char* domain) {
    lang_nsprintf(bf, size - 1, "Could not connect to transport server at %s (maybe %s:5269 is not accessible from the internet)",
                  domain ? domain : "", jabber_domain());
}

int jabber_user_to_uid(const char* jabber_user) {
    char name[5000];
    ncpy(name, jabber_user ? jabber_user : "", 4999);
    jabber_user_at_restore(name);
    uinfo* u = uinfo_find_name(host_id(), name, 0);
    return u ? u->uid : 0;
}

int jabber_reject_from(const char* name) {
    const char* list = ini_get(INI_jabber_reject_from);
    if (!list || !list[0]) return 0;
    // One of the default addresses alone stands for the whole default list.
    const std::string def = ini_get_default(INI_jabber_reject_from);
    for (size_t at = 0; at <= def.size();) {
        size_t comma = def.find(',', at);
        if (comma == std::string::npos) comma = def.size();
        if (def.compare(at, comma - at, list) == 0 && strlen(list) == comma - at) {
            list = ini_get_default(INI_jabber_reject_from);
            break;
        }
        at = comma + 1;
    }
    return lib_match(list, name ? name : "");
}

void jabber_server_message(jabber_info* ji, iks* x, ikspak* pak) {
    if (!jabber_check_packet_ok(ji, x, pak)) return;
    char err[5000] = "";
    if (jabber_server_message_do(x, pak, err, 0, 0)) return;
    iks_swap_from_to(x);
    jabber_iks_set_attrib(x, "type", "error");
    iks_insert_cdata(iks_insert(x, "error"), err, 0);
    jabber_server_send(jabber_stanza_domain(ji, pak), x, 0);
}

const char* jabber_stanza_domain(const jabber_info* ji, const ikspak* pak) {
    // Admitted: the from domain is proved on this stream (the host of an outgoing one).
    if (pak && pak->from && pak->from->server && pak->from->server[0]) return pak->from->server;
    return ji && ji->host ? ji->host : "";
}

int jabber_server_message_do(iks* x, ikspak* pak, char* err, int could_not_connect, int delayed) {
    err[0] = 0;
    const bool is_error = !strcmp(jabber_iks_find_attrib(x, "type"), "error");
    iksid* to = iks_id_new(iks_stack(x), jabber_iks_find_attrib(x, "to"));
    const char* to_user = to ? part(to->user) : "";
    const char* from_user = pak && pak->from ? part(pak->from->user) : "";
    const char* from_domain = pak && pak->from ? part(pak->from->server) : "";
    const char* from_full = pak && pak->from ? part(pak->from->full) : "";
    transport_user* tu = jabber_transport_find_user(to_user, from_domain);
    const int uid = tu ? jabber_user_to_uid(to_user) : 0;
    if (!tu || uid < 1) {
        if (is_error) return 1;
        lang_nsprintf(err, 4999, "There is no user called \"%s\"", jabber_iks_find_attrib(x, "to"));
        return 0;
    }
    if (is_error && iks_get_error_code(x) == 407) {
        imsg("Jabber transport user not registered");
        tu->registered = 0;
        jabber_transport_user_save(tu);
        jabber_transport_send_user_state(tu);
        return 1;
    }
    imsg("jabber_incoming_message(%s)\n", part(tu->user_name));
    if (!from_user[0]) return 1;
    const std::string contact = std::string(from_user) + part(tu->suffix);
    const char* name = nullptr;
    if (jabber_contact* c = jabber_find_contact(tu->contacts, contact.c_str())) name = c->display_name;
    if (!name) name = jabber_display_name_cache_lookup(from_full);
    if (!name && is_error) name = contact.c_str();
    if (!name && !delayed) {
        delayed_message_add(from_full, x);
        jabber_lookup_user_name(tu, from_full);
        return 1;
    }
    if (!name || !name[0]) name = contact.c_str();
    if (jabber_reject_from(name)) {
        snprintf(err, 5000, "Sorry, we don't deliver messages from \"%s\"", name);
        return 0;
    }
    const std::string sender = std::string(name) + " <" + contact + ">";
    std::string text = part(iks_find_cdata(x, "body"));
    if (text == NOT_CONNECTED_TEXT) {
        imsg("ignoring pointless jabber message (%s)\n", contact.c_str());
        return 1;
    }
    // A bounce tells its sender even without the failed message's body,
    // which error replies mostly leave out.
    if (is_error) {
        const bool had_body = first_tag(x, "body") != nullptr;
        char l1[4991], l3[4991], said[4991];
        std::string l2;
        lang_nsprintf(l1, sizeof l1 - 1, "Your message to %s could not be delivered.", contact.c_str());
        if (could_not_connect) {
            char bf[4991];
            jabber_could_not_connect_text(bf, sizeof bf, from_domain);
            l2 = bf;
        } else {
            lang_nsprintf(said, sizeof said - 1, "The server at %s gave this error message:", from_domain);
            l2 = std::string(said) + "\n\n'" + error_reason(x) + "'";
            if (l2.size() > 4990) l2.resize(4990);
        }
        ncpy(l3, lang_get("Original message:"), sizeof l3 - 1);
        text = std::string(l1) + " " + l2 + (had_body ? "\n\n" + std::string(l3) + "\n\n" + text : "");
        if (text.size() > 24999) text.resize(24999);
    }
    const char* subject = iks_find_cdata(x, "subject");
    if (text.empty()) return 1;
    umessage_parameters p;
    umessage_parameters_clear(&p);
    p.fromhid = host_id();
    p.fromuid = -3;
    p.from_display = sender.c_str();
    p.tohid = host_id();
    p.touid = uid;
    const std::string to_display = user_display(host_id(), uid);
    p.to_display = to_display.c_str();
    p.message = text.c_str();
    p.subject = subject;
    p.send_time = static_cast<int>(time_now());
    if (umessage_addf5(&p, err) > 0) return 1;
    return is_error ? 1 : 0;
}
