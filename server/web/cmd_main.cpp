// Main pages, the pop-up poll, the client and address record of a login, and
// small commands.
#include "cmd_main.h"

#include "advert.h"
#include "cgilib.h"
#include "chan.h"
#include "cmd.h"
#include "cmd_client.h"
#include "cmd_group.h"
#include "cmd_login_page.h"
#include "cmd_msg_now.h"
#include "cmd_msg_pages.h"
#include "cmd_updates.h"
#include "cmd_user.h"
#include "common.h"
#include "dmalloc.h"
#include "emsg.h"
#include "hosts.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "lib_encode.h"
#include "popauth.h"
#include "safe.h"
#include "tpl.h"
#include "uinfo.h"
#include "umsg.h"
#include "user.h"
#include "user_login.h"
#include "user_prefs.h"
#include "user_rights.h"
#include "web.h"

#include <cstring>

namespace {

char* popup_sub_cache = nullptr;
int atest_count = 0;

// The logged-in record of the channel's session, or null.
loggedin* chan_login(chan* c) {
    if (!c || !c->uinfo) return nullptr;
    loggedin* r = user_chan_login(c);
    return r ? r : loggedin_user_find(cur_hid, cur_uid);
}

// "%s?tok=%s&cmd=..." on the user's own server.
void set_session_ref(const char* name, const char* cmd) {
    tpl_setf(name, "%s?tok=%s&cmd=%s", hosts_get(cur_hid), cur_token, cmd);
}

// The values that carry the session, as they stand in the request.
struct session_values {
    char tok[5000], tok_short[5000], js_ref[5000];
};

void session_values_take(session_values* v) {
    ncpy(v->tok, tpl_get("tok"), sizeof v->tok - 1);
    ncpy(v->tok_short, tpl_get("tok_short"), sizeof v->tok_short - 1);
    ncpy(v->js_ref, tpl_get("js_ref"), sizeof v->js_ref - 1);
}

void session_values_put(const session_values* v) {
    tpl_set("tok", v->tok);
    tpl_set("tok_short", v->tok_short);
    tpl_set("js_ref", v->js_ref);
}

// A text from the request for a log line: one line, bounded.
const char* log_safe(const char* text, char* bf, int size) {
    ncpy(bf, text, size - 1);
    for (char* p = bf; *p; p++)
        if (static_cast<unsigned char>(*p) < ' ') *p = '?';
    return bf;
}

int testing_refused() {
    if (ini_true(INI_testing)) return 0;
    cmd_ok(0, "Must have testing enabled to call test functions");
    return 1;
}


} // namespace

// ---- Pop-up poll ----

void r_popup_sub(chan* c) {
    imsg("r_popup_sub(%d)\n", c ? c->id : 0);
    loggedin* r = chan_login(c);
    if (!r) return;
    bool news = false;
    if (r->popup_messages && r->popup_messages[0]) {
        news = true;
        tpl_set("friend_updates", r->popup_messages);
        d_free(r->popup_messages);
        r->popup_messages = nullptr;
    } else {
        dmsg("no friend updates\n");
    }
    if (r->qmenu_reload) {
        news = true;
        // The menu column is the menu frame, friends list and all, not the quick menu.
        set_session_ref("qmenu_ref", "cmd_main2");
        tpl_set("do_qmenu_reload", "true");
        r->qmenu_reload = 0;
    }
    if (r->friends_reload) {
        if (user_value_true(cur_uid, "friends_frame") || user_value_true(cur_uid, "friends_window")) {
            news = true;
            set_session_ref("friends_ref", "cmd_friends");
            tpl_set("do_friends_reload", "true");
        }
        r->friends_reload = 0;
    }
    int a = 0, b = 0, tc = 0, chat = 0;
    static char display[5000], room[5000], invitee[5000];
    const umsg_summary* s = umsg_get_summary(cur_uid);
    const bool request = user_getrequest(r, &a, &b, &tc, &chat, display, room, invitee);
    if (request || (s && s->num_unread_online > 0)) {
        news = true;
        tpl_set("is_message", "true");
        // A message window already open keeps its page, except for a request waiting for an answer.
        if (request) tpl_set("is_request", "true");
        set_session_ref("messages_ref", "cmd_messages&no_set_read=true");
    }
    if (news) {
        tpl_set("need_window_stuff", "true");
        tpl_show2("popup_sub.htm");
    } else if (loggedin_frame_of(r).override_dot_top[0]) {
        tpl_show2("popup_sub.htm");
    } else {
        if (!popup_sub_cache) cmd_create_popup_sub_cache();
        if (popup_sub_cache) hprint(popup_sub_cache);
        else tpl_show("popup_sub.htm");
    }
}

void cmd_create_popup_sub_cache() {
    // The page is served to every user: it is rendered with no session value.
    session_values kept;
    session_values_take(&kept);
    tpl_set("tok", "");
    tpl_set("tok_short", "");
    tpl_setf("js_ref", "%s?cmd_get_js2=", hosts_get_local());
    lib_print_fn_bf_create_size(1000);
    tpl_set_print_fn(lib_printf_fn, lib_print_fn);
    tpl_show("popup_sub.htm");
    const char* text = lib_print_fn_bf();
    // A page that still names the session stays out of the cache.
    if (cur_short_token[0] && strstr(text, cur_short_token)) {
        emsg("popup_sub.htm shows a session value: not cached\n");
    } else {
        if (popup_sub_cache) d_free(popup_sub_cache);
        popup_sub_cache = d_strdup(text);
    }
    lib_print_fn_bf_free();
    tpl_reset_print_fn();
    session_values_put(&kept);
    dmsg("popup_cache=[%s]\n", popup_sub_cache ? popup_sub_cache : "");
}

const char* cmd_popup_sub_cache() { return popup_sub_cache; }

void cmd_free_popup_sub_cache() {
    if (popup_sub_cache) d_free(popup_sub_cache);
    popup_sub_cache = nullptr;
}

// ---- Main pages ----

void cmd_main() {
    imsg("cmd_main() called\n");
    if (!cur_chan || !local_check()) return;
    if (cmd_must_setup(cur_inf)) {
        tpl_set("first_message", "true");
        cmd_user_setup(cur_chan, static_cast<uinfo*>(cur_chan->uinfo), 0, 0, 0);
        return;
    }
    umsg_summary* s = umsg_get_summary(cur_uid);
    const int page_size = user_message_page_size(cur_uid);
    if (s && cmd_use_instant_messages() &&
        (s->num_unread > 0 || s->num_marked > 0 || s->num_reminders > 0 || s->num_drafts > 0) &&
        s->num_unread_seen_yet == 0) {
        if (strcmp(user_value_get(cur_uid, "web_show_page"), "1")) user_value_set(cur_uid, "web_show_page", "1");
        s->num_unread_seen_yet = 1;
        umsg_save_summary(cur_uid, s);
        cmd_read_old_messages2(cur_chan, 0, 0, -1, 0, 1, 1, 0, page_size);
    } else if (!strcmp(user_value_get(cur_uid, "web_show_page"), "1")) {
        cmd_read_old_messages2(cur_chan, 3, 0, -1, 0, 0, 0, 0, page_size);
    } else {
        cmd_show_subscribed_groups();
    }
}

void cmd_show_subscribed_groups() {
    if (!local_check()) return;
    if (strcmp(user_value_get(cur_uid, "web_show_page"), "0")) user_value_set(cur_uid, "web_show_page", "0");
    tpl_set_callback1(r_friends_cb);
    tpl_set_callback_ignore(r_ignore_cb);
    cmd_tpl_set_item_target();
    tpl_set_callback_sub(r_sub_cb);
    tpl_set_callback3(r_sub_cb3);
    tpl_set_callback4(r_sub_cb4);
    if (!create_sub_list()) tpl_set("no_groups", "true");
    const uinfo* u = cur_chan ? static_cast<const uinfo*>(cur_chan->uinfo) : cur_inf;
    tpl_set_on("f_create_groups", user_can_create_groups(u));
    tpl_set_on("f_create_chats", user_can_create_chats(u));
    tpl_set_on("f_create_global_groups", user_can_create_global_groups(u));
    tpl_set_on("f_create_global_chats", user_can_create_global_chats(u));
    const umsg_summary* s = umsg_get_summary(cur_uid);
    tpl_set_on("waiting", s && s->num_tot > 0);
    if (is_halvex_client) cmd_tpl_set_user_details3("my_details", u, halvex_client_version, 0);
    tpl_set_int("my_hid", cur_hid);
    tpl_set_int("my_uid", cur_uid);
    tpl_set("my_display", cur_display ? cur_display : "");
    if (is_halvex_client) cmd_tpl_set_image();
    tpl_set("is_group_list", "true");
    tpl_set("help_location", "subscribe.htm");
    tpl_show2("main.htm");
    free_sub_list();
}

void cmd_quick_menu() {
    if (!local_check()) return;
    tpl_set_on("f_create_groups", user_can_create_groups(cur_inf));
    tpl_set_on("f_create_chats", user_can_create_chats(cur_inf));
    const umsg_summary* s = umsg_get_summary(cur_uid);
    tpl_set_on("new_messages", s && s->num_unread > 0);
    tpl_set_on("can_broadcast", user_can_broadcast(cur_uid));
    tpl_set_on("can_create_user", isroot && cmd_root_can_create_accounts());
    tpl_set_on("can_modify", user_can_modify_account(cur_inf));
    for (const char* pref : {"friends_window", "friends_frame", "menu_at_top"})
        tpl_set_on(pref, user_value_true(cur_uid, pref));
    cmd_set_state_vars();
    tpl_show2("q_menu.htm");
}

void cmd_update(chan*) { tpl_show2("update.htm"); }

void cmd_waiting(chan* c) {
    if (!c || !c->uinfo) return;
    if (!c->is_halvex_client) cmd_readmsg(c);
    else if (c->client_listens) cmd_updates(c);
    else cmd_update_data(c);
}

// ---- The user's record ----

int cmd_must_setup(const uinfo* u) {
    if (!u || uinfo_getf(u, f_done_setup) || !ini_true(INI_must_setup) || !auth_using()) return 0;
    dmsg("Must setup\n");
    return 1;
}

void cmd_reload_inf(int hid, int uid) {
    dmsg("cur_hid=%d uid=%d\n", hid, uid);
    uinfo* u = uinfo_find(hid, uid, 0);
    cmd_set_cur_inf(u);
    if (cur_chan) cur_chan->uinfo = u;
    user_update_loggedin(u);
}

void cmd_reload_cur_inf() { cmd_reload_inf(cur_hid, cur_uid); }

void cmd_save_client_type_and_ip(chan* c, int address_only) {
    dmsg("save_client_type_and_ip(%d)\n", address_only);
    if (!c || !cur_inf || uinfo_hid(cur_inf) != host_id()) return;
    int code = 0;
    if (!address_only) {
        const int os = c->head ? c->head->os : 0;
        code = c->is_halvex_client ? web_type_encode(1, c->client_version, os)
               : c->head           ? web_type_encode(c->head->browser, c->head->browser_version, os)
                                   : web_type_encode(0, 0, 0);
    }
    char ip[100];
    ncpy(ip, chan_remote_ip(c), sizeof ip - 1);
    const uinfo* u = uinfo_find(cur_hid, cur_uid, 0);
    if (!u) return;
    char old_ip[100];
    ncpy(old_ip, uinfo_gets(u, field_last_ip), sizeof old_ip - 1);
    dmsg("old_ip=[%s] new=[%s]\n", old_ip, ip);
    const bool same = !strcmp(old_ip, ip);
    if (same) {
        dmsg("No change in ip address\n");
        if (address_only) return;
    }
    char full[5000];
    cmd_cur_full_user_name(full);
    const char* display = uinfo_display(u);
    bool used_changed = false;
    if (address_only) {
        gmsg(706, "User %s (%s) changed ip from %s to %s\n", display, full, old_ip, ip);
    } else {
        char info[200];
        gmsg(706, "User %s (%s) logged in (%s) using %s (%s) from %s\n", display, full,
             c->ssl ? "using SSL" : "not using SSL", web_type_decode(code),
             log_safe(form_find("system_info"), info, sizeof info), ip);
        if (uinfo_geti(u, field_last_used) == code) {
            dmsg("no change in used\n");
            if (same) return;
        } else {
            used_changed = true;
        }
    }
    uinfo* copy = uinfo_dup(u);
    if (!copy) return;
    uinfo_sets(copy, field_last_ip, ip);
    if (used_changed) uinfo_seti(copy, field_last_used, code);
    if (!uinfo_save(copy, 1)) emsg("Could not save the address of user %d\n", cur_uid);
    uinfo_free(copy);
    cmd_reload_cur_inf();
}

// ---- Small commands ----

void cmd_web_login(chan* c) { cmd_login(c); }

void cmd_show(chan*) {
    char name[5000];
    ncpy(name, form_find("cmd_show"), sizeof name - 1);
    // Any page of the template folder, by its bare name: no path leads out of it.
    const bool ok = !strstr(name, "..") && !strchr(name, '\\') && !strchr(name, '/');
    if (!ok) {
        cmd_ok_langf(0, "Invalid name (%s)", name); // the result page encodes it
        return;
    }
    tpl_show(name);
}

void cmd_u_invite(chan*) {}

// ---- Test aids ----

void cmd_atest(int n) {
    if (testing_refused()) return;
    tmsg("cmd_atest(%d)\n", n);
    if (n == 9965) cmd_bounds_test();
    tpl_set_int("tc", atest_count++);
    tpl_set("x", form_find("x"));
    char page[100];
    nsprintf(page, sizeof page - 1, "test/atest%d.htm", n);
    tpl_show2(page);
}

void cmd_btest(int n) {
    if (testing_refused()) return;
    tmsg("cmd_btest(%d)\n", n);
    char page[100];
    nsprintf(page, sizeof page - 1, "test/btest%d.htm", n);
    tpl_show(page);
}

void cmd_bounds_test() {
    if (!ini_true(INI_testing)) return;
    char bf1[17], bf2[17];
    nsprintf(bf1, 16, "%s", "abcdefghijklmnop");
    nsprintf(bf2, 16, "%s", "Hi");
    pmsg2("bf1=[%s]\n", bf1);
    pmsg2("bf1=[%s]\n", bf1);
    pmsg2("bf2=[%s]\n", bf2);
}

void do_test() {
    for (const char* line : {"<html>\r\n", "<body>\r\n", "Helo cruel world\r\n", "</body>\r\n", "</html>\r\n"})
        hprint(line);
}
