#include "cmd_login_page.h"

#include "cgilib.h"
#include "chan.h"
#include "check_email.h"
#include "cmd.h"
#include "cmd_features.h"
#include "cmd_talk.h"
#include "cmd_user.h"
#include "emsg.h"
#include "group.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "safe.h"
#include "talk.h"
#include "tpl.h"
#include "ugroup.h"
#include "uinfo.h"
#include "user.h"
#include "user_create.h"
#include "user_guest.h"
#include "user_login.h"
#include "user_prefs.h"
#include "user_rights.h"
#include "user_state.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

cmd_login_guest_sources sources;

const char* group_record(int ugid, char* bf) {
    return sources.ugroup_get ? sources.ugroup_get(ugid, bf) : ugroup_get(ugid, bf);
}
int pick_member(int ugid) {
    return sources.pick_member ? sources.pick_member(host_id(), -1, "", ugid, 0, 1)
                               : cmd_talk_pick_user_group_member(host_id(), -1, "", ugid, 0, 1);
}
int value_true(int uid, const char* name) {
    return sources.user_value_true ? sources.user_value_true(uid, name) : user_value_true(uid, name);
}
int guest_free() { return sources.guest_free ? sources.guest_free() : user_guest_choose_test(); }

// The decimal number at the start of text (after blanks), clamped to int; 0 when none.
int lead_int(const char* text) {
    if (!text) return 0;
    long v = strtol(text, nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

// A cookie of the current request, copied into out (5000 bytes).
const char* request_cookie(const char* name, char* out) {
    const char* header = cur_chan && cur_chan->head ? cur_chan->head->cookie : "";
    return ncpy(out, cookie_find(header, name), 4999);
}

// A token cookie that is absent or holds no number reads as 0.
bool cookie_absent(const char* name) {
    char bf[5000];
    return strtoull(request_cookie(name, bf), nullptr, 10) == 0;
}

void saved_login_choice() {
    char ks_user[5000], ks_pass[5000];
    request_cookie("ks_user", ks_user);
    request_cookie("ks_pass", ks_pass);
    const char* user = tpl_get("user");
    // A failed login keeps the name it tried; another user's saved login is not offered.
    if (*user && strcmp(user, ks_user)) {
        tpl_set("save_neither_checked", "checked");
    } else if (*ks_user && *ks_pass) {
        // The saved password stays in its cookie: the next bare visit logs in with it.
        tpl_set("user", ks_user);
        tpl_set("save_pass_checked", "checked");
    } else if (*ks_user) {
        tpl_set("user", ks_user);
        tpl_set("save_name_checked", "checked");
    } else {
        tpl_set("save_neither_checked", "checked");
    }
}

void feature_choice() {
    char features[5000];
    request_cookie("SHOW_FEATURES", features);
    if (form_value_specified("show_features")) ncpy(features, form_find("show_features"), 4999);
    if (!*features) {
        user_tpl_set_show_features(-4);
        return;
    }
    char name[100];
    nsprintf(name, sizeof name - 1, "show_features_%d", lead_int(features));
    tpl_set(name, "selected");
}

void show_login_page() {
    char why[5000] = "";
    if (cmd_can_create_account(cur_chan, why)) tpl_set("can_create", "true");
    tpl_set_callback(cmd_login_test_cb);
    chan* c = cur_chan;
    if (c && c->socket != CHAN_NO_SOCKET && ini_def(INI_local_users_from) &&
        !lib_ip_from_match(c->socket, ini_get(INI_local_users_from)))
        tpl_set("bad_ip", lib_ip(c->socket));
    if (lang_num_languages() >= 2) {
        tpl_set("language_options", "true");
        tpl_set_callback(cmd_language_cb);
    }
    if (lang_num_templates() >= 2) {
        tpl_set("template_options", "true");
        tpl_set_callback1(cmd_template_cb);
    }
    if (*form_find("lang")) tpl_set("change_lang", form_find("lang"));
    if (*form_find("template")) tpl_set("change_template", form_find("template"));
    saved_login_choice();
    if (check_email_takes_login_password()) tpl_set("ce_login_pass_offer", "1");
    tpl_set("test_number", "1234567");
    feature_choice();
    cmd_login_set_guest_to_group_refs();
    tpl_show2("login.htm");
}

// The talk partner's name and state text for a user-group value; 0 when there is no such group.
int group_partner(int ugid, char* name, char* state, int* available) {
    char rec[5000];
    if (!group_record(ugid, rec)) return 0;
    ncpy(name, rec, 4999);
    int uid = pick_member(ugid);
    tmsg("uid=%d\n", uid);
    if (uid < 1) {
        *available = 0;
        nsprintf(state, 4999, lang_getf("No member of %s is currently online"), name);
    } else {
        state[0] = 0;
    }
    return 1;
}

// The same for a user id; 0 when there is no such user here.
int user_partner(int uid, const char* suffix, char* name, char* state, int* available) {
    const uinfo* u = uinfo_find(host_id(), uid, 0);
    if (!u) return 0;
    dmsg("cmd_login_set_guest_to_talk_refs_do(%d,%s)\n", uid, suffix);
    int st = user_state_get(host_id(), uid);
    *available = st == USER_STATE_ONLINE && value_true(uid, "available_for_online_support2");
    char bf[5000];
    ncpy(name, uinfo_display_guest_translate(u, bf), 4999);
    ncpy(state, state_text(st, u), 4999);
    return 1;
}

void set_suffixed(const char* fmt_name, const char* suffix, const char* value) {
    char name[200];
    nsprintf(name, sizeof name - 1, fmt_name, suffix);
    tpl_set(name, value);
}

} // namespace

void cmd_login_set_guest_sources(const cmd_login_guest_sources* s) { sources = s ? *s : cmd_login_guest_sources{}; }

void cmd_login(chan*) { show_login_page(); }

void cmd_login_cached(chan* c) {
    imsg("Showing normal login page\n");
    cmd_login(c);
}

void cmd_relogin(chan* c) {
    const char* tok = form_find("tok");
    const char* sep = strchr(tok, '_');
    int hid = lead_int(tok);
    if (hid == host_id() && sep) {
        int uid = lead_int(sep + 1);
        const uinfo* u = uid > 0 ? uinfo_find(hid, uid, 0) : nullptr;
        if (u) {
            tpl_set("user", uinfo_get_num(u, field_user));
            char token_cookie[100];
            nsprintf(token_cookie, sizeof token_cookie - 1, "TOKEN_%d", uid);
            if (cookie_absent("TOKEN") && cookie_absent(token_cookie) && cmd_require_cookies()) {
                tmsg("no cookie\n");
                tpl_set("no_cookie", "true");
            }
            // The session lives on under another token: this one is stale.
            if (loggedin_user_find(hid, uid)) tpl_set("bad_token", "true");
            tpl_set("relogin", "true");
        }
    }
    cmd_login(c);
}

void cmd_login_test_cb(const char*) {
    dmsg("cmd_login_test_cb()\n");
    for (int i = 0; i < 3; i++) {
        if (i == 1) dmsg("cmd_login_test_cb .1()\n");
        if (i == 2) dmsg("cmd_login_test_cb .2()\n");
        tpl_set_int("i", i);
        tpl_set("hello", "HELLO");
        tpl_show_cb();
    }
    dmsg("cmd_login_test_cb done()\n");
}

void cmd_language_cb(const char*) {
    int n = lang_num_languages();
    const char* current = lang_current();
    for (int i = 0; i < n; i++) {
        const char* name = lang_name(i);
        tpl_set("language_name", name);
        tpl_set("is_default", current && !strcmp(name, current) ? "true" : "");
        tpl_show_cb();
    }
}

void cmd_template_cb(const char*) {
    int n = lang_num_templates();
    const char* current = lang_get_tpl_name();
    for (int i = 0; i < n; i++) {
        const char* real = lang_get_tpl_name_num(i);
        tpl_set("template_display_name", lang_get_tpl_display_num(i));
        tpl_set("template_real_name", real);
        tpl_set("is_default", current && !strcmp(real, current) ? "true" : "");
        tpl_show_cb();
    }
}

void cmd_login_set_guest_to_group_refs() {
    if (ini_get_int(INI_guest_logins) <= 0) return;
    if (!ini_true(INI_guest_logins_for_online_support_only)) {
        const int kinds[] = {INI_guest_login_chat_rooms, INI_guest_login_discussions};
        for (int k = 0; k < 2; k++) {
            const char* ids = ini_get(kinds[k]);
            int kind = k == 0 ? 1 : 0;
            cmd_login_set_guest_to_group_refs_do(lead_int(ids), kind, "1");
            if (const char* comma = strchr(ids, ','))
                cmd_login_set_guest_to_group_refs_do(lead_int(comma + 1), kind, "2");
        }
    }
    const char* talks = ini_get(INI_guest_login_private_talks);
    dmsg("val=[%s]\n", talks);
    cmd_login_set_guest_to_talk_refs_do(talks, "1");
    if (const char* comma = strchr(talks, ',')) cmd_login_set_guest_to_talk_refs_do(comma + 1, "2");
}

void cmd_login_set_guest_to_group_refs_do(int gid, int kind, const char* suffix) {
    if (gid <= 0) return;
    const gdat* g = group_getrec(host_id(), gid);
    if (!g || (group_ischat(g) ? 1 : 0) != kind) return;
    const char* word = kind ? "chat_room" : "discussion";
    char name[200];
    nsprintf(name, sizeof name - 1, "guest_login_%s_name%s", word, suffix);
    tpl_set(name, group_just_title(host_id(), gid));
    nsprintf(name, sizeof name - 1, "guest_login_%s_id%s", word, suffix);
    tpl_set_int(name, gid);
    tpl_set("guest_login_options", "true");
}

int cmd_login_set_guest_to_talk_refs_do(const char* value, const char* suffix) {
    if (!value) value = "";
    while (*value == ' ') value++;
    int is_group = *value == 'g';
    int id = lead_int(is_group ? value + 1 : value);
    char bf[200];
    nsprintf(bf, sizeof bf - 1, "guest_login_talk_isgroup%s", suffix);
    tpl_set_int(bf, is_group);
    nsprintf(bf, sizeof bf - 1, "guest_login_talk_id%s", suffix);
    tpl_set_int(bf, id);

    char name[5000], state[5000];
    int available = 1;
    if (is_group ? !group_partner(id, name, state, &available) : !user_partner(id, suffix, name, state, &available))
        return 0;
    if (!guest_free()) {
        available = 0;
        ncpy(state, lang_get("Too many guests are currently online"), 4999);
    }
    set_suffixed("guest_login_talk_name%s", suffix, name);
    char text[5000];
    nsprintf(text, sizeof text - 1, lang_getf("Live chat with %s"), name);
    set_suffixed("guest_login_talk_online_message%s", suffix, text);
    nsprintf(text, sizeof text - 1, lang_getf("Live chat with %s is currently unavailable"), name);
    set_suffixed("guest_login_talk_offline_message%s", suffix, text);
    dmsg("is_available=%d\n", available);
    if (available) set_suffixed("guest_login_talk_available%s", suffix, "true");
    set_suffixed("guest_login_talk_state%s", suffix, state);
    tpl_set("guest_login_options", "true");
    return available;
}

void cmd_online_support_setup(chan*) {
    int uid = form_find_int("uid");
    tpl_set_int("online_support_setup_sample_uid", uid ? uid : 1);
    tpl_show2("user_online_support_setup.htm");
}

void cmd_login_sample(chan*) {
    cmd_login_set_guest_to_group_refs();
    tpl_set_int("online_support_setup_sample_uid", 1);
    tpl_show2("login_sample.htm");
}

void cmd_top_frame_error() { tpl_show2("top_frame_error.htm"); }
