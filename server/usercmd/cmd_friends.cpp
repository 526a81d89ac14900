#include "cmd_friends.h"

#include "cgilib.h"
#include "chan.h"
#include "cmd.h"
#include "cmd_msg_now.h"
#include "cmd_msg_pages.h"
#include "cmd_user.h"
#include "cmd_user_details.h"
#include "cmd_user_ref.h"
#include "common.h"
#include "dlib.h"
#include "emsg.h"
#include "friends.h"
#include "hosts.h"
#include "lib.h"
#include "lib_encode.h"
#include "lib_time.h"
#include "notice.h"
#include "recipients.h"
#include "safe.h"
#include "timer.h"
#include "tpl.h"
#include "uinfo.h"
#include "user.h"
#include "user_list.h"
#include "user_login.h"
#include "user_prefs.h"
#include "user_rights.h"
#include "user_state.h"
#include "web.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int version(const char* text) { return lib_version_to_int(text); }

// The request's client version; a browser counts as 0.
int client_version() { return is_halvex_client ? halvex_client_version : 0; }

const char* text_or_empty(const char* s) { return s ? s : ""; }

int is_address_contact(const user_list* e) { return e->id == USER_LIST_ADDRESS_ID; }

// The friends list shown by the page callbacks of the current request.
const user_list* page_list = nullptr;

// The link to a user's page on the current user's server.
const char* friend_user_ref(int hid, int uid, const char* display) {
    char enc[5000];
    ncpy(enc, ref_encode(text_or_empty(display)), sizeof enc - 1);
    return stringf("%s?cmd=user_list&hid=%d&uid=%d&tok=%s&display=%s", hosts_get(cur_hid), hid, uid, cur_token, enc);
}

// The address a friend line or page shows: an address contact's address,
// else the entry's address, else the full user name of a local record, else "hid:uid".
const char* friend_address(char* bf, const user_list* e) {
    if (e->address && *e->address) return ncpy(bf, e->address, 4999);
    if (e->hid == host_id() && e->id > 0 && uinfo_find(e->hid, e->id, 0)) return cmd_full_username(bf, e->hid, e->id);
    if (is_address_contact(e)) return ncpy(bf, "", 1);
    nsprintf(bf, 4999, "%d:%d", e->hid, e->id);
    return bf;
}

// A user of this server whose details the current user may see.
const uinfo* visible_record(int hid, int uid) {
    if (hid != host_id() || uid <= 0) return nullptr;
    const uinfo* u = uinfo_find(hid, uid, 0);
    return u && uinfo_can_view_details(u, cur_hid, cur_uid) ? u : nullptr;
}

void friends_cb_do(int mode) {
    const auto t0 = std::chrono::steady_clock::now();
    int i = 0;
    for (const user_list* e = page_list; e; e = e->next) {
        const int state = friend_state_get(cur_uid, e->hid, e->id, e->address);
        const bool show = mode == 0   ? state == USER_STATE_ONLINE
                          : mode == 1 ? state == USER_STATE_IDLE
                          : mode == 2 ? state != USER_STATE_ONLINE && state != USER_STATE_IDLE
                                      : state != USER_STATE_ONLINE;
        if (!show) continue;
        tpl_set_int("c_i", i++);
        cmd_set_friend_data(e);
        tpl_show_cb();
    }
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
    dmsg2("cmd_friends_cb_do(%d) took %s micro-seconds\n", mode, std::to_string(us.count()).c_str());
}

// A display inside a quoted script string; '<' escaped so that no name ends the script.
std::string script_string(const char* display) {
    std::string out;
    for (const char* p = make_c_string(display); *p; p++) {
        if (*p == '<') out += "\\x3c";
        else out += *p;
    }
    return out;
}

// Appends piece to list (after the separator), which holds at most cap characters.
void list_add(std::string& list, const std::string& piece, size_t cap, const char* separator = ",") {
    std::string add = list.empty() ? piece : separator + piece;
    if (list.size() + add.size() <= cap) list += add;
}

// The label of a friend added by form: "\"name\" <address>", or the display.
const char* friend_label(const char* display, const char* email) {
    if (email && *email) return stringf("\"%s\" <%s>", lib_remove_quotes(display), email);
    return stringf("%s", display);
}

const char* result_link(int hid, int uid, const char* label) {
    char ref[5000];
    ncpy(ref, friend_user_ref(hid, uid, label), sizeof ref - 1);
    return stringf("<a href=\"%s\">%s</a>", ref, lib_html_encode(label));
}

void ignore_change(int add) {
    if (!local_check()) return;
    const int hid = form_find_int("hid"), uid = form_find_int("uid");
    const char* email = form_find("email");
    const char* text = *email ? email : form_find("display");
    if (add) user_ignore_add(cur_uid, hid, uid, text);
    else user_ignore_del(cur_uid, hid, uid, text);
    const char* display = form_find("display");
    const char* link = user_href(hid, uid, display);
    if (add) cmd_ok_lang_link(1, "Ignoring %s - You will not receive any more messages from them", link, display);
    else cmd_ok_lang_link(1, "You can now receive messages from %s", link, display);
}

} // namespace

// ---- Friend texts ----

char* cmd_friend_data_msg(char* bf, int hid, int uid, const char* display, const char* address, int state,
                          int online_ago, const char* status_message, int cv) {
    display = text_or_empty(display);
    if (cv >= version("2.1g")) {
        char d[5000], m[5000], a[5000];
        lib_string_encode2(display, d);
        lib_string_encode2(text_or_empty(status_message), m);
        lib_string_encode2(text_or_empty(address), a);
        nsprintf(bf, 4999, "%d:%d:%d:%d:%s:%s:%s", state, hid, uid, online_ago, d, m, a);
    } else if (cv < version("1.6c")) {
        nsprintf(bf, 4999, "%d:%d:%d:%s", state, hid, uid, display);
    } else {
        nsprintf(bf, 4999, "%d:%d:%d:%d:%s", state, hid, uid, online_ago, display);
    }
    return bf;
}

char* cmd_friend_data_msg2(char* bf, int hid, int uid, const char* display, const char* address, int cv) {
    const uinfo* u = uinfo_find(hid, uid, 0);
    return cmd_friend_data_msg(bf, hid, uid, display, address, user_state_get(hid, uid),
                               u ? cmd_online_ago_real(u) : -1, user_state_get_status_message(hid, uid, 1), cv);
}

const char* cmd_friend_msg(int hid, int uid, const char* display, const char* email, int state, int ago,
                           const char* message, int cv) {
    static char bf[5100];
    char data[5000];
    cmd_friend_data_msg(data, hid, uid, display, email, state, ago, message, cv);
    nsprintf(bf, sizeof bf - 1, "TYPE friend %s\r\n", data);
    return bf;
}

int cmd_send_friends_push(chan* c, int hid, int uid, const char* display, const char* email, int state, int ago,
                          const char* message) {
    if (!c) return 0;
    uprintf("%s", cmd_friend_msg(hid, uid, display, email, state, ago, message, c->client_version));
    return uprintf_send(c);
}

int cmd_friend_alt_uid(const user_list* e) {
    int v = 9900000 + str_hash_old(text_or_empty(e->display), 99999);
    if (e->address && *e->address) v += str_hash_old(e->address, 99999);
    return v;
}

const char* cmd_friend_alt_uid_str(const user_list* e) {
    static char bf[100];
    nsprintf(bf, 99, "z%d", cmd_friend_alt_uid(e));
    return bf;
}


// ---- Page values ----

void cmd_set_friend_data(const user_list* e) {
    const char* display = text_or_empty(e->display);
    const int state = friend_state_get(cur_uid, e->hid, e->id, e->address);
    tpl_set("user_ref", friend_user_ref(e->hid, e->id, display));
    tpl_set_int("hid", e->hid);
    tpl_set_int("uid", e->id);
    if (e->id >= 0) tpl_set_int("uid_alt", e->id);
    else tpl_set("uid_alt", cmd_friend_alt_uid_str(e));
    char addr[5000];
    tpl_set("friend_email", friend_address(addr, e));
    tpl_set_on("is_admin", visible_record(e->hid, e->id) && user_isroot(e->hid, e->id));
    tpl_set("user_display", display);
    tpl_set("friend_display", display);
    char enc[5000];
    ncpy(enc, ref_encode(display), sizeof enc - 1);
    tpl_set_cmd("talk_ref", "u_talk", "&hid=%d&uid=%d&display=%s", e->hid, e->id, enc);
    tpl_set("msg_ref", cmd_friend_ref(e));
    tpl_setf("remove_ref", "%s?cmd=del_friend&hid=%d&uid=%d&tok=%s", hosts_get(cur_hid), e->hid, e->id, cur_token);
    tpl_set("state", user_state_string(state));
    tpl_set_on("is_online", state == USER_STATE_ONLINE);
}

int set_friends_lists() {
    std::string hids, uids, displays, options, defaults, states;
    int n = 0;
    for (const user_list* e = user_get_sorted_friends(cur_uid); e; e = e->next) {
        const char* display = text_or_empty(e->display);
        const size_t dl = strlen(display);
        if (hids.size() + 7 > 5000 || uids.size() + 7 > 5000 || options.size() + dl + 20 > 50000 ||
            displays.size() + dl + 5 > 50000 || defaults.size() + dl + 30 > 50000 || states.size() + 15 > 50000)
            break;
        const int state = friend_state_get(cur_uid, e->hid, e->id, e->address);
        list_add(hids, stringf("'%d'", e->hid), 4999);
        list_add(uids, e->id < 0 ? stringf("'%s'", cmd_friend_alt_uid_str(e)) : stringf("'%d'", e->id), 4999);
        std::string quoted(1, '\'');
        quoted.append(script_string(display)).push_back('\'');
        list_add(displays, quoted, 49999);
        // The display goes into markup, so it is encoded there. Options and
        // script statements are whole in themselves: a comma between them
        // would show as an entry of the list or break the script.
        list_add(options, stringf("<option>%s</option>", lib_html_encode(display)), 49999, "");
        list_add(defaults, user_friend_update_message(e, state), 49999, "\n");
        list_add(states, stringf("'%s'", user_state_string(state)), 49999);
        n++;
    }
    if (!n) return 0;
    // Markup and script text made here: placed as they are.
    tpl_set_raw("friends_display_option_list", options.c_str());
    tpl_set_raw("friends_hid_list", hids.c_str());
    tpl_set_raw("friends_uid_list", uids.c_str());
    tpl_set_raw("friends_display_list", displays.c_str());
    tpl_set_raw("friend_defaults", defaults.c_str());
    tpl_set_raw("friends_state_list", states.c_str());
    return 1;
}

// ---- Section callbacks ----

void cmd_friends_cb(const char*) {
    int i = 0;
    for (const user_list* e = user_get_sorted_friends(cur_uid); e; e = e->next) {
        tpl_set_int("c_i", i++);
        cmd_set_friend_data(e);
        tpl_show_cb();
    }
}

void cmd_friends2_cb(const char*) {
    friends_cb_do(0);
    friends_cb_do(1);
    friends_cb_do(2);
}

void cmd_friends2_cb1(const char*) { friends_cb_do(0); }

void cmd_friends2_cb2(const char*) { friends_cb_do(3); }

void r_friends_cb(const char*) {
    const char* word = form_find("cmd");
    const int full = strcmp(word, "r_friends_add") != 0 && strcmp(word, "cmd_add_all_friends") != 0;
    const int small = *form_find("small_update") != 0;
    const int cv = client_version();
    const user_list* list = is_halvex_client ? user_get_friends(cur_uid) : user_get_sorted_friends(cur_uid);
    std::string defaults;
    int i = 0;
    for (const user_list* e = list; e; e = e->next) {
        const int state = friend_state_get(cur_uid, e->hid, e->id, e->address);
        if (small && state != USER_STATE_ONLINE && state != USER_STATE_IDLE && state != USER_STATE_ONLINE_NOW)
            continue;
        if (is_halvex_client && cv >= version("1.3e")) {
            hprint(cv >= version("2.0g") ? "f " : "friend ");
            hprintf("%d:%d:%d", e->hid, e->id, state);
            if (cv >= version("1.6c")) hprintf(":%d", user_state_get_online_ago(e->hid, e->id));
            hprintf(":%s", lib_string_encode(text_or_empty(e->display)));
            if (cv >= version("2.1g"))
                hprintf(":%s", lib_string_encode(user_state_get_status_message(e->hid, e->id, 1)));
            if (!full && cv < version("2.0f")) {
                hprint("\r\n");
                continue;
            }
            const uinfo* u = visible_record(e->hid, e->id);
            hprintf(":%s", u ? lib_string_encode(uinfo_user(u)) : "");
            char addr[5000];
            if (e->address && *e->address) ncpy(addr, e->address, 4999);
            else cmd_full_username(addr, e->hid, e->id);
            hprintf(":%s", lib_string_encode(addr));
            int contacted;
            if (e->contacted <= 5 && e->contacted != 0) contacted = -e->contacted;
            else {
                contacted = static_cast<int>(time_now() - e->contacted);
                if (contacted < 0) contacted = 0;
            }
            dmsg2("*** last_contacted=%d dif=%d\n", e->contacted, contacted);
            hprintf(":%d:%d:%d:%d\r\n", e->hot_key, friend_tell_online(e), friend_tell_offline(e), contacted);
            continue;
        }
        tpl_set_int("state", state);
        tpl_set_on("online", state == USER_STATE_ONLINE);
        tpl_set("user_ref", friend_user_ref(e->hid, e->id, text_or_empty(e->display)));
        tpl_set_int("c_i", i++);
        tpl_set_int("hid", e->hid);
        tpl_set_int("uid", e->id);
        tpl_set_int("user_online", state);
        tpl_set("user_display", text_or_empty(e->display));
        tpl_set_on("is_admin", visible_record(e->hid, e->id) && user_isroot(e->hid, e->id));
        tpl_setf("user_id", "%d_%d", e->hid, e->id);
        tpl_set_int("user_uid", e->id);
        tpl_set_int("user_hid", e->hid);
        tpl_show_cb();
        const char* msg = user_friend_update_message(e, state);
        if (defaults.size() + strlen(msg) <= 4999) defaults += msg;
    }
    if (!defaults.empty()) tpl_set_raw("friend_defaults", defaults.c_str());
}

void r_ignore_cb(const char*) {
    if (*form_find("small_update")) return;
    for (const user_list* e = user_ignore_read2(cur_uid); e; e = e->next) {
        tpl_set_int("hid", e->hid);
        tpl_set_int("uid", e->id);
        tpl_set("display", text_or_empty(e->display));
        tpl_setf("user_id", "%d_%d", e->hid, e->id);
        tpl_show_cb();
    }
}

void cmd_delete_if_friend(int hid, int uid) {
    if (!cur_local || cur_uid <= 0 || !user_is_friend(cur_uid, hid, uid, nullptr)) return;
    imsg2("cmd_delete_if_friend(%d,%d)\n", hid, uid);
    user_friends_del(cur_uid, hid, uid, nullptr);
    user_tell_friends_reload(cur_uid);
}

// ---- Commands ----

void cmd_friends(chan* c) {
    if (!local_check()) return;
    tpl_set_callback(cmd_friends_cb);
    set_friends_lists();
    tpl_set_on("no_friends", !user_get_sorted_friends(cur_uid));
    int online = 0, offline = 0;
    user_get_friend_prefs(cur_uid, &online, &offline);
    tpl_set("online_check", online ? "checked" : "");
    tpl_set("offline_check", offline ? "checked" : "");
    tpl_set("line_height", c && c->head && c->head->is_linux ? "10" : "20");
    tpl_show2("friends.htm");
}

void cmd_friends2(chan*) {
    if (!local_check()) return;
    page_list = user_get_sorted_friends(cur_uid);
    tpl_set_on("no_friends", !page_list);
    int online = 0, all = 0;
    for (const user_list* e = page_list; e; e = e->next, all++)
        if (friend_state_get(cur_uid, e->hid, e->id, e->address) == USER_STATE_ONLINE) online++;
    tpl_set_on("no_online_friends", !online);
    tpl_set_on("no_offline_friends", online == all);
    tpl_set_on("is_changing", *form_find("is_changing") != 0);
    tpl_set_callback(cmd_friends2_cb);
    tpl_set_callback1(cmd_friends2_cb1);
    tpl_set_callback2(cmd_friends2_cb2);
    tpl_show2("friends2.htm");
    page_list = nullptr;
}

void cmd_friends_add2(chan*, int show_result) {
    const int uid = form_find_int("uid"), hid = form_find_int("hid");
    char display[5000], email[5000];
    ncpy(display, form_find("display"), 4999);
    ncpy(email, form_find("email"), 4999);
    const char* uname = form_find("uname");
    if (!*email && strchr(display, '<')) {
        ncpy(email, lib_extract_email(display), 4999);
        ncpy(display, lib_extract_email_name(display), 4999);
    }
    char label[5000];
    ncpy(label, friend_label(display, email), 4999);
    char address[5000];
    if (uid > 0) cmd_full_username(address, hid, uid);
    else ncpy(address, email, 4999);
    if (*uname) ncpy(address, uname, 4999);
    user_friends_add(cur_uid, hid, uid, display, address);
    const int cv = client_version();
    if (!is_halvex_client || cv < version("2.1n")) {
        const int state = friend_state_get(cur_uid, hid, uid, address);
        tpl_set_int("friend_hid", hid);
        tpl_set_int("friend_uid", uid);
        tpl_set_int("friend_state", state);
        tpl_set("friend_online", state >= USER_STATE_ONLINE && state <= USER_STATE_ONLINE_NOW ? "true" : "false");
        if (show_result)
            cmd_ok_lang_link(1, "%s has been added to your list of friends", result_link(hid, uid, label), label);
    } else {
        user_add_friend_xmsg(cur_hid, cur_uid, hid, uid, display, address);
        cmd_ok(1, "OK");
    }
    user_tell_friends_reload(cur_uid);
}

void cmd_friends_add(chan* c) {
    if (!local_check()) return;
    cmd_friends_add2(c, 1);
}

void cmd_add_friend_and_do(chan* c) {
    if (!local_check()) return;
    cmd_friends_add2(c, 0);
    if (!strcmp(form_find("next_cmd"), "show_msg")) cmd_show_msg(c);
    else cmd_msg_show_next(c, form_find_int("mid"));
}

void cmd_friends_del(chan*) {
    if (!local_check()) return;
    const int hid = form_find_int("hid"), uid = form_find_int("uid");
    const char* display = form_find("display");
    user_friends_del(cur_uid, hid, uid, display);
    user_tell_friends_reload(cur_uid);
    cmd_ok_lang_link(1, "%s has been deleted from your list of friends", result_link(hid, uid, display), display);
}

void cmd_del_friend(chan* c) {
    if (!local_check()) return;
    user_friends_del(cur_uid, form_find_int("hid"), form_find_int("uid"), nullptr);
    cmd_friends(c);
}

void u_ignore_add(chan*) { ignore_change(1); }

void u_ignore_del(chan*) { ignore_change(0); }

void cmd_set_contacted() {
    if (!local_check()) return;
    int64_t t = form_find_int("time");
    if (t > 5) t = time_now();
    user_friend_contacted(cur_uid, form_find_int("hid"), form_find_int("uid"), form_find("display"),
                          static_cast<int>(t));
    cmd_ok(1, "OK");
}
