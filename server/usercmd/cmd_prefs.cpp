#include "cmd_prefs.h"

#include "cgilib.h"
#include "chan.h"
#include "check_email.h"
#include "cmd.h"
#include "cmd_admin.h"
#include "cmd_features.h"
#include "cmd_friends.h"
#include "cmd_user.h"
#include "common.h"
#include "emsg.h"
#include "ini.h"
#include "jabber.h"
#include "lang.h"
#include "lib.h"
#include "lib_encode.h"
#include "mivra.h"
#include "notice.h"
#include "safe.h"
#include "tpl.h"
#include "uinfo.h"
#include "user.h"
#include "user_pgroups.h"
#include "user_prefs.h"
#include "user_state.h"
#include "web.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr long long wide_min = -999999999, wide_max = 999999999;
constexpr int max_pushed_prefs = 1000;

struct int_limit {
    const char* name;
    int min, max;
};
// The number preferences that the preferences page limits more narrowly.
constexpr int_limit form_limits[] = {
    {"compose_width", 3, 999},         {"page_size", 2, 100},
    {"compose_height", 2, 999},        {"auto_del_read_time", 1, 9999},
    {"auto_del_sent_time", 1, 9999},   {"auto_del_trash_time", 1, 9999},
    {"web_refresh_interval", 1, 9999}, {"refocus_message_window", 1, 9999},
    {"hide_aged_friends_time", 1, 9999},
};

const int_limit* limit_of(const char* name) {
    for (const int_limit& l : form_limits)
        if (!strcmp(l.name, name)) return &l;
    return nullptr;
}

// The prefix of the form being read by cmd_save_pref_do.
std::string save_prefix;

// Why the gateway accounts of the form were not taken, when they were not.
std::string gateways_refused;

std::string field(const char* prefix, const char* name) { return std::string(prefix ? prefix : "") + name; }

bool guard_open(const char* name, const char* prefix, int guard) {
    return !guard || form_value_specified(("is_" + field(prefix, name)).c_str());
}

void int_pref_limited(const char* name) {
    const int_limit* l = limit_of(name);
    cmd_int_pref(name, l->min, l->max, 1);
}

// The page values on gateways, each a translated text with the program's name.
void gateway_texts() {
    const char* p = mivra_program_name();
    char link[5000];
    cmd_ref(link, "cmd_friends2", "&is_changing=true");
    tpl_set("jabber_intro_msg1",
            lang_stringf("You can use %s to communicate with users using other instant messaging applications. "
                         "However, in order to do so you must have an existing account with each of the servers you "
                         "wish to communicate with. By supplying your name and password here, the %s server will "
                         "automatically connect you to the relevant server whenever you connect to %s. In this way, "
                         "you will be able to see when your friends using these other protocols are online and send "
                         "and receive instant messages from them.",
                         p, p, p));
    tpl_set("jabber_intro_msg2",
            lang_stringf("The reason you need to supply an existing name and password for each of these protocols is "
                         "that these protocols are not openly available to anyone. So %s must pretend to be a client "
                         "for each of protocols by logging in to your existing account.",
                         p));
    tpl_set("jabber_intro_msg3", lang_get("Once you have entered your name and password below, click 'Save Changes' "
                                          "to connect. The status of your connection will be displayed on this page."));
    tpl_set("jabber_intro_msg4", lang_get("Friend Notes"));
    // This text holds a link: set as HTML, with only the link and the program's name filled in.
    const std::string link_html = lib_html_encode(link), name_html = lib_html_encode(p);
    tpl_set_raw("jabber_intro_msg5",
                lang_stringf("1) After you have specified your account name and password below, then you can add "
                             "gateway friends (ICQ, MSN, etc) from the <a href=\"%s\">Change Friends</a> page. To "
                             "import your existing contact lists you must use the %s Windows client.",
                             link_html.c_str(), name_html.c_str()));
    tpl_set("jabber_intro_msg6",
            lang_stringf("2) When adding gateway friends is it possible that their online status may not show up "
                         "correctly when you first add them if they were already on your friends list in the previous "
                         "application you used. In this case log out and log in to %s and their correct status should "
                         "show up within a few seconds.",
                         p));
}

// The ICQ gateway of its own: on by its setting while the Jabber gateways, which would carry ICQ instead, are off.
bool icq_gateway_on() { return ini_true(INI_icq_enabled) && !ini_true(INI_jabber_gateways_enabled); }

void cmd_prefs_cb(const char*) { jabber_transports_tpl_cb(cur_uid); }

void cmd_default_prefs_cb(const char*) { user_default_prefs_cb(); }

void mail_accounts_from_form(int uid) {
    check_email_tpl_get();
    if (uid > 0) check_email_prefs_updated(uid, user_state_get(host_id(), uid));
}

// The defaults chosen for every user, collected before the push.
std::vector<std::pair<std::string, std::string>> pushed;

void collect_pushed(const char* name, int) {
    if (static_cast<int>(pushed.size()) >= max_pushed_prefs) return;
    if (!form_value_specified(("select_" + std::string(name)).c_str())) return;
    imsg("select on pref [%s]\n", name);
    pushed.emplace_back(name, user_pref_get(name));
}

void save_pref_each(const char* name, int type) { cmd_save_pref_do(name, type); }

// One local user gets the collected defaults; 1 when something changed.
int push_to_user(uinfo* u) {
    if (!u || uinfo_hid(u) != host_id()) return 0;
    const int uid = uinfo_uid(u);
    user_prefs_get(uid);
    int changed = 0;
    for (const auto& [name, value] : pushed) changed |= user_pref_set(name.c_str(), value.c_str());
    if (!changed) return 0;
    if (!user_prefs_save(uid)) {
        emsg("push_to_user(%d): preferences not written\n", uid);
        return 0;
    }
    user_xmsg_add(host_id(), uid, "reload_prefs", "reload_prefs");
    return 1;
}

} // namespace

// ---- Form readers ----

long long cmd_pref_int_in(const char* text, long long min, long long max) {
    const char* s = text ? text : "";
    while (*s == ' ' || *s == '\t') s++;
    char* end = nullptr;
    errno = 0;
    long long v = strtoll(s, &end, 10);
    if (end == s) v = min > 0 ? min : 0;
    else if (errno == ERANGE) v = v < 0 ? min : max;
    return v < min ? min : v > max ? max : v;
}

int cmd_check_pref2(const char* name, const char* prefix, int guard) {
    if (!guard_open(name, prefix, guard)) return 0;
    return user_pref_set(name, form_value_specified(field(prefix, name).c_str()) ? "true" : "false");
}

int cmd_check_pref(const char* name, int guard) { return cmd_check_pref2(name, "", guard); }

int cmd_int_pref2(const char* name, const char* prefix, int min, int max, int guard) {
    if (!guard_open(name, prefix, guard)) return 0;
    const long long v = cmd_pref_int_in(form_find(field(prefix, name).c_str()), min, max);
    return user_pref_set(name, std::to_string(v).c_str());
}

int cmd_int_pref(const char* name, int min, int max, int guard) { return cmd_int_pref2(name, "", min, max, guard); }

int cmd_other_pref2(const char* name, const char* prefix, int guard) {
    if (!guard_open(name, prefix, guard)) return 0;
    return user_pref_set(name, form_find(field(prefix, name).c_str()));
}

int cmd_other_pref(const char* name, int guard) { return cmd_other_pref2(name, "", guard); }

int cmd_save_pref_do(const char* name, int type) {
    const char* prefix = save_prefix.c_str();
    if (type == PREF_ONOFF) return cmd_check_pref2(name, prefix, 1);
    if (type == PREF_NUMBER) return cmd_int_pref2(name, prefix, -9, 9999999, 1);
    return cmd_other_pref2(name, prefix, 1);
}

void cmd_get_prefs_from_form(int uid) {
    for (int n = 210; n < user_prefs_count(); n++) {
        const char* name = user_pref_name(n);
        if (!*name) continue;
        if (user_pref_type(n) == PREF_ONOFF) cmd_check_pref(name, 1);
        else if (user_pref_type(n) == PREF_NUMBER) cmd_int_pref(name, wide_min, wide_max, 1);
    }
    if (form_value_specified("is_jabber_gateways_listed")) {
        char gateways[5000], why[5000];
        if (jabber_parse_form_values(gateways, sizeof gateways, uid, why)) user_pref_set("jabber_gateways", gateways);
        else gateways_refused = why;
    }
    for (const char* name : {"online_focus", "menu_at_top", "try_reconnect", "offline_focus", "friends_frame",
                             "item_window", "thread_items", "all_users_friends"})
        cmd_check_pref(name, 1);
    cmd_other_pref("discussion_signature", 1);
    cmd_other_pref("message_signature", 1);
    cmd_check_pref("play_sound", 1);
    cmd_other_pref("play_sound_name", 1);
    for (const char* name : {"sent_attachments", "quote_forward", "signature_below_original", "friends_window",
                             "set_read_on_open", "item_frame", "auto_del_read", "auto_del_sent", "auto_del_trash",
                             "delete_after_reply"})
        cmd_check_pref(name, 1);
    for (const int_limit& l : form_limits)
        if (strcmp(l.name, "hide_aged_friends_time")) int_pref_limited(l.name);
    for (const char* name : {"talk_transcripts", "chat_transcripts", "ugroup_no_self_messages"})
        cmd_check_pref(name, 1);
    cmd_other_pref("min_rating", 1);
    cmd_check_pref("show_ratings", 1);
    cmd_check_pref("hide_aged_friends", 1);
    int_pref_limited("hide_aged_friends_time");
    if (mivra_users_can_send_email()) {
        for (const char* name : {"forward_to_email", "forward_to_email_online", "forward_to_email_high_only",
                                 "forward_to_email_sent", "forward_to_email_delete"})
            cmd_check_pref(name, 1);
        cmd_other_pref("forward_to_email_address", 1);
    }
    if (mivra_accepts_email_instant_messages()) cmd_check_pref("accept_from_email", 1);
    for (int i = 1; i <= 10; i++) {
        cmd_check_pref(stringf("custom_check_%d", i), 1);
        cmd_other_pref(stringf("custom_text_%d", i), 1);
    }
    if (form_value_specified("is_check_email")) mail_accounts_from_form(uid);
    if (icq_gateway_on()) {
        cmd_check_pref("icq_enabled", 1);
        cmd_other_pref("icq_number", 1);
        cmd_other_pref("icq_password", 1);
    }
    cmd_check_pref("update_friend_names", 1);
}

// ---- Values from outside the forms ----

int cmd_pref_outside_value(int n, const char* value, std::string* out) {
    const char* name = user_pref_name(n);
    if (n < 0 || !*name || user_pref_type(n) == PREF_INTERNAL) return 0;
    const char* v = value ? value : "";
    if (user_pref_type(n) == PREF_NUMBER) {
        const int_limit* l = limit_of(name);
        *out = std::to_string(cmd_pref_int_in(v, l ? l->min : wide_min, l ? l->max : wide_max));
    } else {
        *out = v;
    }
    return 1;
}

int cmd_prefs_request_trusted() {
    chan* c = cur_chan;
    if (!c || !c->head || !c->head->is_post || !c->token_num || !*cur_short_token) return 0;
    // The token must come in the body: the query alone is what a link can carry.
    const char *name = nullptr, *value = nullptr;
    const char* tok = nullptr;
    form_get_pair_init();
    while (form_get_next_pair_fast(&name, &value))
        if (!strcmp(name, "tok")) tok = value;
    if (!tok) return 0;
    const size_t len = strlen(cur_short_token);
    return !strncmp(tok, cur_short_token, len) && (tok[len] == 0 || tok[len] == '_');
}

// ---- Commands ----

void cmd_prefs(chan*) {
    if (!local_check()) return;
    tpl_set("accept_email_address", user_accepts_email_address(cur_uid));
    user_tpl_set_prefs2(cur_uid);
    check_email_tpl_set(cur_uid, is_halvex_client);
    user_tpl_set_show_features(cur_uid);
    tpl_set_on("icq_gateway_on", icq_gateway_on());
    tpl_set_callback(cmd_prefs_cb);
    gateway_texts();
    tpl_show2("prefs.htm");
}

void cmd_save_prefs(chan* c) {
    if (!local_check()) return;
    if (form_value_specified("is_default_prefs")) {
        cmd_save_default_prefs_old();
        return;
    }
    const int uid = cur_uid;
    user_prefs_get(uid);
    const int names_before = user_pref_true("update_friend_names");
    const int aged_before = user_pref_true("hide_aged_friends");
    const std::string aged_time_before = user_pref_get("hide_aged_friends_time");
    user_set_show_features(cur_hid, uid);
    user_prefs_get(uid);
    gateways_refused.clear();
    cmd_get_prefs_from_form(uid);
    const int names_now = user_pref_true("update_friend_names");
    const bool reload = (!names_before && names_now) || aged_before != user_pref_true("hide_aged_friends") ||
                        aged_time_before != user_pref_get("hide_aged_friends_time");
    const int ok = user_prefs_save(uid);
    if (!ok) emsg("cmd_save_prefs(%d): preferences not written\n", uid);
    else if (reload) user_reload_friends(uid);
    tpl_set("message", !ok                        ? lang_get("Preferences were not saved")
                       : gateways_refused.empty() ? lang_get("Preferences Saved")
                                                  : gateways_refused.c_str());
    cmd_prefs(c);
}

void cmd_restore_default_prefs() {
    if (!local_check()) return;
    user_prefs_get(cur_uid);
    user_prefs_restore_defaults();
    user_prefs_save(cur_uid);
    if (is_halvex_client) cmd_reload_prefs(cur_chan);
    else cmd_prefs(cur_chan);
}

void cmd_set_prefs(chan*) {
    if (!local_check()) return;
    if (!cmd_prefs_request_trusted()) {
        cmd_ok_lang(0, "Preferences were not saved");
        return;
    }
    const int uid = cur_uid;
    // The pairs first, then the changes: lookups during a walk of the form would disturb it.
    std::vector<std::pair<int, std::string>> sets;
    const char *name = nullptr, *value = nullptr;
    form_get_pair_init();
    while (form_get_next_pair_fast(&name, &value)) {
        if (!strncmp(name, "c_i_", 4)) {
            const std::string n = name + 4;
            sets.emplace_back(user_pref_name_index(form_find(("c_name_" + n).c_str())),
                              form_find(("c_value_" + n).c_str()));
        } else if (!strncmp(name, "p_", 2) && isdigit(static_cast<unsigned char>(name[2]))) {
            sets.emplace_back(atoi(name + 2), value ? value : "");
        }
    }
    user_prefs_get(uid);
    const int names_before = user_pref_true("update_friend_names");
    std::string v;
    for (const auto& [n, text] : sets)
        if (cmd_pref_outside_value(n, text.c_str(), &v)) user_pref_set_num(n, v.c_str());
    if (form_value_specified("is_check_email")) mail_accounts_from_form(uid);
    const int names_now = user_pref_true("update_friend_names");
    const int ok = user_prefs_save(uid);
    if (!names_before && names_now) user_reload_friends(uid);
    if (!ok) {
        cmd_ok_lang(0, "Preferences were not saved");
        return;
    }
    cmd_ok_lang(1, "Preferences Saved");
}

void cmd_reload_prefs(chan*) {
    int online = 1, offline = 0;
    user_get_friend_prefs(cur_uid, &online, &offline);
    cmd_hprint_success();
    hprintf("online_tellme %s\r\n", online ? "true" : "false");
    hprintf("offline_tellme %s\r\n", offline ? "true" : "false");
    user_hprintf_prefs(cur_uid, halvex_client_version);
}

void cmd_save_friend_prefs(chan* c) {
    if (!local_check()) return;
    user_set_friend_prefs(cur_uid, form_value_specified("online_check"), form_value_specified("offline_check"));
    if (is_halvex_client) cmd_ok(1, "OK");
    else cmd_friends(c);
}

void cmd_default_prefs_old() {
    if (!cmd_root_check()) return;
    tpl_set("accept_email_address", stringf("%susername@%s", ini_get(INI_smtp_user_base), mivra_domain()));
    user_tpl_set_prefs2(USER_PREFS_DEFAULTS_UID);
    tpl_set("is_default_prefs", "true");
    tpl_show2("prefs.htm");
}

void cmd_default_prefs() {
    if (!cmd_root_check()) return;
    tpl_set_callback(cmd_default_prefs_cb);
    if (is_halvex_client)
        tpl_set("top_help",
                lang_get("This page is for changing the preferences for any future users. Preferences for both the "
                         "web browser and windows client are listed here. You can also change preference values for "
                         "all existing users. (updating preferences for all existing users is very slow on systems "
                         "with more than about 500 users.) \n\nChanging preferences for existing users may not work "
                         "if the user is currently editing their preferences and has yet to save them. For windows "
                         "client versions prior to 1.3d, it will not work if they are logged in and do anything that "
                         "might update their preferences before logging out."));
    tpl_set("is_default_prefs_page", "true");
    tpl_show2("default_prefs.htm");
}

void cmd_save_default_prefs_old() {
    if (!cmd_root_check()) return;
    user_prefs_get(USER_PREFS_DEFAULTS_UID);
    cmd_get_prefs_from_form(USER_PREFS_DEFAULTS_UID);
    const int ok = user_prefs_save(USER_PREFS_DEFAULTS_UID);
    tpl_set("message", lang_get(ok ? "Preferences Saved" : "Preferences were not saved"));
    cmd_default_prefs_old();
}

void cmd_save_default_prefs_with_prefix(chan*, const char* prefix) {
    save_prefix = prefix ? prefix : "";
    user_prefs_get(USER_PREFS_DEFAULTS_UID);
    user_pref_for_each(save_pref_each);
    user_prefs_save(USER_PREFS_DEFAULTS_UID);
    save_prefix.clear();
}

void cmd_save_default_prefs() {
    if (!cmd_root_check()) return;
    save_prefix.clear();
    user_prefs_get(USER_PREFS_DEFAULTS_UID);
    user_pref_for_each(save_pref_each);
    if (!user_prefs_save(USER_PREFS_DEFAULTS_UID)) {
        // The desktop client's page has no message line: only a failure keeps its edits.
        if (is_halvex_client) return cmd_ok_lang(0, "Preferences were not saved");
        tpl_set("message", lang_get("Preferences were not saved"));
        cmd_default_prefs();
        return;
    }
    pushed.clear();
    user_pref_for_each(collect_pushed);
    if (!pushed.empty()) {
        const int updated = user_for_each_local(push_to_user, 0, 1, -1);
        tpl_set("message", lang_stringf("Default Preferences Saved (and updated for %d of %d local users)", updated,
                                        user_num_local()));
    } else {
        tpl_set("message", lang_get("Default Preferences Saved"));
    }
    pushed.clear();
    pushed.shrink_to_fit();
    cmd_default_prefs();
}
