// The configured gateways (setting jabber_gateway, with the upgrade of old
// built-in lines) and a user's gateway preference jabber_gateways: its
// reader, its writer from the preferences form, the page's gateway blocks and
// the desktop client's gateway line.
#include "jabber.h"
#include "jabber_int.h"
#include "jabber_s2s.h"

#include "cgilib.h"
#include "common.h"
#include "decode.h"
#include "dir.h"
#include "dlib.h"
#include "dmalloc.h"
#include "emsg.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "tpl.h"
#include "uinfo.h"
#include "user.h"
#include "user_prefs.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

// Head of the list of configured gateways, in the order of the setting's lines.
// jabber_transports_init frees and rebuilds every record, so a transport pointer must not be kept
// across that call.
transport* transports = nullptr;

namespace {

// Lines earlier versions wrote as built-in defaults, each with the current
// built-in line of the same network.
const char* const jabber_upgrade_replace[5][2] = {
    {"icq.jabber.localhost icq.jabber.localhost @icq 'ICQ' 'ICQ Number' 'ICQ Password' 1",
     "icq.localhost icq.localhost @icq 'ICQ' 'ICQ Number' 'ICQ Password' 1"},
    {"msn.jabber.localhost msn.jabber.localhost @msn 'MSN' 'MSN Name' 'MSN Password' 1",
     "msn.localhost msn.localhost @msn 'MSN' 'MSN Name' 'MSN Password' 1"},
    {"yahoo.jabber.localhost yahoo.jabber.localhost @yahoo 'Yahoo!' 'Yahoo Name' 'Yahoo Password' 1",
     "yahoo.localhost yahoo.localhost @yahoo 'Yahoo!' 'Yahoo Name' 'Yahoo Password' 1"},
    {"yahoo.im.localhost yahoo.im.localhost @yahoo 'Yahoo!' 'Yahoo Name' 'Yahoo Password' 1",
     "yahoo.localhost yahoo.localhost @yahoo 'Yahoo!' 'Yahoo Name' 'Yahoo Password' 1"},
    {"aim.jabber.localhost aim.jabber.localhost @aim 'AIM (AOL)' 'AIM Name' 'AIM Password' 1",
     "aim.localhost aim.localhost @aim 'AIM (AOL)' 'AIM Name' 'AIM Password' 1"},
};

// Frees the record with the six texts it owns, the copies jabber_add_transport made. It does not
// unlink the record, so the caller has to fetch next first.
void transport_free(transport* t) {
    for (char* s : {t->domain, t->connect_host, t->suffix, t->description, t->user_text, t->pass_text})
        if (s) d_free(s);
    d_free(t);
}

const char* line_encoded(const char* text, char* bf, int size) { return lib_line_encode(text, -1, bf, size); }

// The preference with its passwords shown as placeholders, for logs.
const char* prefs_shown(const char* value) {
    return user_pref_shown(user_pref_name_index("jabber_gateways"), value);
}

} // namespace

transport* jabber_transports_first() { return transports; }

// Ignores case, and the first configured gateway wins if two share a suffix. A null suffix finds
// nothing.
transport* jabber_transport_find_suffix(const char* suffix) {
    for (transport* t = transports; t && suffix; t = t->next)
        if (t->suffix && !strcasecmp(t->suffix, suffix)) return t;
    return nullptr;
}

// Copies every text, so the caller may pass pointers into a buffer it is about to reuse. Records
// keep the order of the calls, which is the order of the page's blocks and of the client's line.
void jabber_add_transport(const char* domain, const char* connect_host, const char* suffix, const char* description,
                          const char* user_text, const char* pass_text, int subscribe_all) {
    transport* t = static_cast<transport*>(d_malloc(sizeof(transport)));
    t->domain = d_strdup(domain);
    t->connect_host = d_strdup(connect_host);
    t->suffix = d_strdup(suffix);
    t->description = d_strdup(description);
    t->user_text = d_strdup(user_text);
    t->pass_text = d_strdup(pass_text);
    t->subscribe_all = subscribe_all;
    transport** tail = &transports;
    while (*tail) tail = &(*tail)->next;
    *tail = t;
}

void jabber_transports_free() {
    while (transports) {
        // The link is read before the record that holds it is freed. The head moves along with the
        // loop, so the list ends up empty and a second call does nothing.
        transport* next = transports->next;
        transport_free(transports);
        transports = next;
    }
}

// Line i of the setting as it is to be used. With the upgrade setting on, an old built-in line is
// swapped for its current one at each read; the setting itself is not rewritten.
const char* jabber_get_ini_value(int i) {
    const char* v = ini_get_multi(INI_jabber_gateway, i);
    if (!ini_true(INI_jabber_gateways_upgrade)) return v;
    // Only an exact match of the whole line is replaced, so a line that an administrator changed
    // by even one character stays as written.
    for (const auto& pair : jabber_upgrade_replace)
        if (!strcmp(v, pair[0])) {
            dmsg("Alt get [%s]=[%s]\n", v, pair[1]);
            return pair[1];
        }
    dmsg("Alt get fail [%s]\n", v);
    return v;
}

// Rebuilds the list from the setting, so it can be called again after the setting has changed.
void jabber_transports_init() {
    jabber_transports_free();
    const int n = ini_multi_count(INI_jabber_gateway);
    for (int i = 0; i < n; i++) {
        char line[5000];
        ncpy(line, jabber_get_ini_value(i), 4999);
        char* w[51];
        const int words = lib_word_split_with_phrases(line, w, 50, 0);
        // Six texts are required and a shorter line is skipped. The seventh word is optional:
        // "icq.localhost icq.localhost @icq 'ICQ' 'ICQ Number' 'ICQ Password' 1" sets
        // subscribe_all from its last word, and without that word it is 1 as well.
        if (words <= 5) continue;
        jabber_add_transport(w[0], w[1], w[2], w[3], w[4], w[5], words > 6 ? atoi(w[6]) : 1);
    }
}

// Makes a suffix usable inside form field names, in place: "@icq" becomes "_icq", which gives the
// field tr__icq_user. The page and the form reader must both use it, or the names stop matching.
void jabber_tidy_suffix(char* text) {
    for (; text && *text; text++)
        if (*text == '@') *text = '_';
}

// Gives "" for an unknown user and for one who may not use gateways. jabber_transport_parse_prefs
// then sees no accounts, so losing the permission leads to unregistration.
const char* jabber_get_user_prefs(int uid) {
    const uinfo* u = uid > 0 ? uinfo_find(host_id(), uid, 0) : nullptr;
    if (!u || !user_can_use_jabber_gateways(u)) return "";
    return user_value_get(uid, "jabber_gateways");
}

// Brings the user's gateway accounts into line with the stored preference by marking them all,
// setting again those the preference names, and unregistering those still marked.
void jabber_transport_parse_prefs(int uid) {
    const char* found = jabber_uid_to_user(uid);
    if (!found) return;
    char name[5000], value[5000];
    ncpy(name, found, 4999);
    ncpy(value, jabber_get_user_prefs(uid), 4999);
    imsg("jabber_transport_parse_prefs(%s,%s)\n", name, prefs_shown(value));
    // Must run before the accounts are set below: the mark is what tells a dropped account from a
    // kept one.
    for (transport_user* tu = jabber_get_transports_for_user(uid); tu; tu = tu->next_for_user) tu->unreg_pending = 1;
    std::vector<std::string> f;
    jabber_split_fields(value, &f);
    // The first field is the number of fields per account. If it is missing, not a number or below
    // 5, no account is read and all existing ones stay marked.
    const int per = !f.empty() && lib_is_number(f[0].c_str()) ? atoi(f[0].c_str()) : 0;
    // "5||@icq||joe|pw|" is read from e = 1 as domain "", suffix "@icq", description "", user
    // "joe" and password "pw"; the next account would start at e = 6. A count above 5 skips the
    // extra fields, and an incomplete last account is left out.
    if (per > 4)
        for (size_t e = 1; e + 5 <= f.size(); e += static_cast<size_t>(per))
            jabber_set_transport_user(name, f[e].c_str(), f[e + 1].c_str(), f[e + 3].c_str(), f[e + 4].c_str(),
                                      f[e + 2].c_str());
    for (transport_user* tu = jabber_get_transports_for_user(uid); tu; tu = tu->next_for_user)
        if (tu->unreg_pending) {
            // The account is not removed here. jabber_server_iq_do completes the removal when an
            // answer with the id unreg_request arrives while the mark is set.
            jabber_transport_send_unreg_request(tu);
            jabber_transport_user_save(tu);
        }
}

namespace {

// A null why means the caller wants no reason; otherwise it needs room for 4999 bytes.
void too_long(char* why, const char* description) {
    if (why)
        lang_nsprintf(why, 4999,
                      lang_getf("The %s account name or password is too long; your gateway preferences were not "
                                "changed."),
                      lang_get(description));
}

} // namespace

// Tests a preference value before it is stored: 1 when each account fits its record and the whole
// fits the preference's limit, else 0 with the reason in why. It walks the fields in the same way
// as jabber_transport_parse_prefs, so the two must change together.
int jabber_prefs_value_fits(int uid, const char* value, char* why) {
    if (why) why[0] = 0;
    const char* found = jabber_uid_to_user(uid);
    const std::string name = found ? found : "";
    std::vector<std::string> f;
    jabber_split_fields(value, &f);
    const int per = !f.empty() && lib_is_number(f[0].c_str()) ? atoi(f[0].c_str()) : 0;
    // When only the total is too long, no single account is to blame, so the message names the
    // last one read.
    const char* last = "";
    const int limit = user_pref_cap(user_pref_name_index("jabber_gateways"));
    for (size_t e = 1; per > 4 && e + 5 <= f.size(); e += static_cast<size_t>(per)) {
        // The account as it will be stored: the configured gateway's domain and name win.
        const transport* t = jabber_transport_find_suffix(f[e + 1].c_str());
        const char* domain = t ? t->domain : f[e].c_str();
        const char* description = t ? t->description : f[e + 2].c_str();
        last = description;
        if (!jabber_transport_record_fits(name.c_str(), domain, f[e + 1].c_str(), description, f[e + 3].c_str(),
                                          f[e + 4].c_str())) {
            too_long(why, description);
            return 0;
        }
    }
    if (static_cast<int>(strlen(value ? value : "")) > limit) {
        too_long(why, last);
        return 0;
    }
    return 1;
}

// Builds the preference from the submitted form. It returns 0 with bf left empty when something
// does not fit, so the caller must test the result and not take "" for a cleared preference.
int jabber_parse_form_values(char* bf, int size, int uid, char* why) {
    if (why) why[0] = 0;
    if (!bf || size <= 0) return 0;
    bf[0] = 0;
    std::string out;
    for (const transport* t = transports; t; t = t->next) {
        char tidy[5000];
        ncpy(tidy, t->suffix, 4999);
        jabber_tidy_suffix(tidy);
        const char* user = form_find(stringf("tr_%s_user", tidy));
        const char* pass = form_find(stringf("tr_%s_pass", tidy));
        dmsg("jabber_parse_form_values %s user [%s]\n", t->suffix, user);
        // A gateway with a blank user name adds nothing, so clearing the name is how a user drops
        // an account. If all are blank the value is "" and the result is still 1.
        if (!*user) continue;
        if (out.empty()) out = "5|";
        // Each encoded text has its own buffer because all three are read within one expression.
        char s[10000], u[10000], p[10000];
        // Domain and description are left empty, as the suffix is enough to find them in the
        // configured gateway. User "joe" on "@icq" gives "5||@icq||joe|pw|", and a second account
        // continues with "|@msn||".
        out += std::string("|") + line_encoded(t->suffix, s, sizeof s) + "||" + line_encoded(user, u, sizeof u) + "|" +
               line_encoded(pass, p, sizeof p) + "|";
        // A value cut to fit would lose a password or an account; the old one stays instead.
        if (static_cast<int>(out.size()) > size - 1) {
            too_long(why, t->description);
            return 0;
        }
    }
    if (!jabber_prefs_value_fits(uid, out.c_str(), why)) return 0;
    ncpy(bf, out.c_str(), size - 1);
    return 1;
}

void jabber_transports_tpl_cb(int uid) {
    for (const transport* t = transports; t; t = t->next) {
        char tidy[5000];
        ncpy(tidy, t->suffix, 4999);
        jabber_tidy_suffix(tidy);
        const transport_user* tu = jabber_transport_find_uid_by_suffix(uid, t->suffix);
        tpl_set("tr_description", lang_get(t->description));
        tpl_set("tr_suffix", tidy);
        tpl_set("tr_user_text", lang_get(t->user_text));
        tpl_set("tr_pass_text", lang_get(t->pass_text));
        tpl_set("tr_user", tu && tu->gateway_user ? tu->gateway_user : "");
        // The password never leaves the server; the placeholder sent back keeps it.
        tpl_set("tr_pass", tu && tu->gateway_password && *tu->gateway_password ? USER_PREF_SECRET_SHOWN : "");
        if (tu) {
            // 0 is not connected, 1 is connecting, and everything else shows as connected;
            // jabber_server_user_connected_ok sets 2. The reason for a failed login is shown only
            // in state 0.
            const int s = tu->connected_status;
            tpl_set("tr_status", s == 0   ? lang_get("Not Connected")
                                 : s == 1 ? lang_get("Connecting...")
                                          : lang_get("Connected"));
            tpl_set("tr_status2", s == 0 ? jabber_transport_user_fail_login_msg(tu) : "");
        } else {
            // A block without an account must not show the previous block's status.
            tpl_set("tr_status", "");
            tpl_set("tr_status2", "");
        }
        tpl_show_cb();
    }
}

// Writes "5|" and then five fields per gateway, each closed by '|', as in
// "5|icq.localhost|@icq|ICQ|ICQ Number|ICQ Password|". The connect host is not sent.
char* jabber_default_transports_client_info(char* bf, int size) {
    if (!bf || size <= 0) return bf;
    ncpy(bf, "5|", size - 1);
    int used = static_cast<int>(strlen(bf));
    for (const transport* t = transports; t; t = t->next)
        for (const char* field : {t->domain, t->suffix, t->description, t->user_text, t->pass_text}) {
            // Keeps back five bytes, which covers the '|' and the terminator added after the
            // field. When too little room is left, the line ends at the last complete field.
            const int room = size - used - 5;
            if (room <= 1) return bf;
            lib_line_encode(field, -1, bf + used, room);
            used += static_cast<int>(strlen(bf + used));
            bf[used++] = '|';
            bf[used] = 0;
        }
    return bf;
}
