#include "cmd_client.h"

#include "cgilib.h"
#include "chan.h"
#include "cmd.h"
#include "cmd_main.h"
#include "cmd_get_msg.h"
#include "cmd_group.h"
#include "cmd_user.h"
#include "common.h"
#include "emsg.h"
#include "hosts.h"
#include "icqm.h"
#include "ini.h"
#include "jabber.h"
#include "lang.h"
#include "lib.h"
#include "lib_encode.h"
#include "mivra.h"
#include "notice.h"
#include "popauth.h"
#include "safe.h"
#include "sendmsg.h"
#include "timer.h"
#include "todo.h"
#include "tpl.h"
#include "ugroup_filter.h"
#include "uinfo.h"
#include "umsg.h"
#include "user_create.h"
#include "user_login.h"
#include "user_register.h"
#include "user_restrict.h"
#include "user_rights.h"
#include "vars.h"
#include "winclient.h"

namespace {

int num_told_recently = 0;

// Versions from which the client reads the newer forms of these replies.
int version_20d() {
    static const int v = lib_version_to_int("2.0d"); // listen checks inside the subscribed-groups data
    return v;
}
int version_15a() {
    static const int v = lib_version_to_int("1.5a"); // the compact status reply
    return v;
}
int version_20g() {
    static const int v = lib_version_to_int("2.0g"); // brand page and compact server data
    return v;
}

int client_version(const chan* c) { return c ? c->client_version : halvex_client_version; }
int from_client(const chan* c) { return c ? c->is_halvex_client : is_halvex_client; }

// Where the poll's listen parameters differ from those recorded at login,
// the refusal the client shows; null when they fit.
const char* listen_refusal(const loggedin* r, char* bf) {
    int port = 0, ssl = 0;
    sendmsg_form_find_lport(&port, &ssl);
    const int recorded = r ? r->listen_port : 0;
    if (port > 0) {
        char pin[65];
        if (r && sendmsg_match(r, port, ssl, sendmsg_form_pin(pin), form_find_int("ctok"), form_find("ips")))
            return nullptr;
        switch (recorded) {
        case -2: return "Your were auto-logged out.";
        case -1: nsprintf(bf, 4999, "I couldn't connect to port %d last time I tried", port); return bf;
        case -3: return "Server has been restarted";
        case 0: nsprintf(bf, 4999, "You were not listening on port %d at login time", port); return bf;
        default: return "Listen parameters don't match";
        }
    }
    if (recorded > 0) {
        nsprintf(bf, 4999, "You should be listening on port %d", recorded);
        return bf;
    }
    return nullptr;
}

void new_version_lines(chan* c) {
    if (!from_client(c) || client_version(c) >= winclient_latest_version() || !cmd_tell_new_version(1, c)) return;
    const char* name = winclient_latest_short_name2();
    if (!*name) return;
    hprintf("new_version_file_name %s\r\n", name);
    hprintf("new_version_ref /files/%s\r\n", name);
    hprintf("new_version_ver %s\r\n", lib_int_to_version(winclient_latest_version()));
    if (*winclient_latest_sha256()) hprintf("new_version_sha256 %s\r\n", winclient_latest_sha256());
}

} // namespace

int cmd_root_can_create_accounts() {
    if (auth_is_pop()) return 0;
    if (auth_is_external()) return ini_true(INI_external_authent_create_accounts);
    return 1;
}

const char* cmd_admin_email() {
    const char* support = ini_get(INI_support_email);
    return *support ? support : ini_get(INI_manager);
}

int cmd_can_invite_users() { return ini_true(INI_invite_users) && user_can_invite_users(cmd_cur_inf()); }

// ---- Status, server data and brand ----

void cmd_s_info(chan* c, int print_alone, int skip_listen_check) {
    if (!local_check()) return;
    const int cv = client_version(c);
    if (!skip_listen_check && (print_alone || cv >= version_20d())) {
        char bf[5000];
        if (const char* why = listen_refusal(user_chan_login(c), bf)) {
            hprintf("result failure\r\nmessage %s\r\n", why);
            return;
        }
    }
    const float quota = user_quota_percent_used(cur_uid);
    dmsg("quota_used=%1.1f\n", quota);
    if (print_alone && cv >= version_15a()) {
        hprint("+ OK\r\n");
    } else {
        cmd_hprint_success();
        hprintf("server_info %s\r\n", mivra_server_info());
    }
    const uinfo* u = cur_inf;
    const int linked = !mivra_is_stand_alone();
    const int admin = isroot2 && isroot;
    const int admin_elsewhere = isroot2 && !isroot;
    const int make_users = isroot && cmd_root_can_create_accounts();
    const int pull = ini_def(INI_pull_host);
    const int nntp = ini_true(INI_nntp_listen);
    if (cv >= version_15a()) {
        int64_t bytes = user_get_quota(cur_uid);
        if (bytes < 0) bytes = 0;
        hprintf("vv %1.0f:%d:%d:%d:%d:%d:%d:%d:%d:%d:%d:%d:%d:%d:%d:%d:%d:%d:%d:%d\r\n", quota,
                user_can_create_groups(u) ? 1 : 0, user_can_create_chats(u) ? 1 : 0,
                linked && user_can_create_global_groups(u) ? 1 : 0, linked && user_can_create_global_chats(u) ? 1 : 0,
                user_can_broadcast(cur_uid) ? 1 : 0, user_can_modify_account(u) ? 1 : 0,
                user_can_create_ugroups(u) ? 1 : 0, user_can_add_all_friends() ? 1 : 0, admin ? 1 : 0,
                admin_elsewhere ? 1 : 0, make_users ? 1 : 0, pull ? 1 : 0, nntp ? 1 : 0, nntp || pull ? 1 : 0,
                ini_true(INI_check_email_enabled) ? 1 : 0, icq_enabled() ? 1 : 0, umsg_last_valid_at_time(cur_uid),
                static_cast<int>(bytes / 1024), mivra_show_group_search_options() ? 1 : 0);
    } else {
        if (quota >= 0) hprintf("quota_used %1.0f\r\n", quota);
        if (user_can_create_groups(u)) hprint("create_groups true\r\n");
        if (user_can_create_chats(u)) hprint("create_chats true\r\n");
        if (user_can_create_global_groups(u)) hprint("create_global_groups true\r\n");
        if (user_can_create_global_chats(u)) hprint("create_global_chats true\r\n");
        if (user_can_broadcast(cur_uid)) hprint("broadcast true\r\n");
        if (user_can_modify_account(u)) hprint("can_modify_account true\r\n");
        if (user_can_create_ugroups(u)) hprint("create_ugroups true\r\n");
        if (user_can_add_all_friends()) hprint("add_all_friends_enabled true\r\n");
        if (isroot2) hprint(isroot ? "is_root true\r\n" : "is_root2 true\r\n");
        if (make_users) hprint("can_create_users true\r\n");
    }
    new_version_lines(c);
}

void cmd_get_quota_used(chan*) {
    if (!local_check()) return;
    const float quota = user_quota_percent_used(cur_uid);
    if (quota >= 0) cmd_okf(1, "%1.0f", quota);
    else cmd_ok(1, "");
}

void cmd_get_server_info(chan* c) {
    imsg("cmd_get_server_info()\n");
    const char* name = winclient_latest_short_name2();
    if (from_client(c) && client_version(c) < winclient_latest_version() && cmd_tell_new_version(0, c) && *name) {
        tpl_set("new_version_file_name", name);
        tpl_setf("new_version_ref", "/files/%s", name);
        tpl_set("new_version_ver", lib_int_to_version(winclient_latest_version()));
        tpl_set("new_version_sha256", winclient_latest_sha256());
    }
    char why[5000] = "";
    if (cmd_can_create_account(c, why)) tpl_set("can_create", "true");
    tpl_set("languages", ini_get(INI_languages));
    tpl_set("pop_host", ini_get(INI_auth_pop_host));
    if (ini_get_int(INI_guest_logins) > 0 && !ini_true(INI_guest_logins_for_online_support_only))
        tpl_set("guest_logins", "true");
    tpl_show2("server_info.htm");
    cmd_brand_data(c);
}

void cmd_server_data(chan* c) {
    const int cv = client_version(c);
    const uinfo* u = cur_inf;
    const int max_file = static_cast<int>(ini_get_bytes(INI_max_file_size));
    const char* filters = ugroup_filter_options(1, 0);
    if (cv < version_20g()) {
        tpl_set("server_version", mivra_program_version());
        tpl_set_int("max_file_size", max_file);
        tpl_set_int("max_msg_size", 20000);
        tpl_set_int("max_attachments", 10);
        if (cmd_must_setup(u)) tpl_set("must_setup", "true");
        cmd_tpl_set_group_categories();
        tpl_set("to_filter_list", filters);
        tpl_show2("server_data.htm");
    } else {
        char local[5000];
        hprintf("ser_data %d:%d:%d:%d:%d:"
                "%d:%d:%d:%d:%d:%d:"
                "%s:%d:%d:%d:"
                "%d:%d:%d:%d:%d:%d:%d:%d:%d:%d:%d"
                "\r\n",
                max_file, 20000, 10, cmd_must_setup(u), cmd_can_invite_users() ? 1 : 0,
                mivra_is_stand_alone() ? 1 : 0, mivra_users_can_send_email() ? 1 : 0,
                mivra_accepts_email_instant_messages() ? 1 : 0,
                cmd_page_src().phone_gateways_exist && cmd_page_src().phone_gateways_exist() ? 1 : 0,
                ini_true(INI_reject_blank_articles), ini_true(INI_fts_enabled),
                lib_string_encode2(mivra_local_name(), local), ini_true(INI_ad_click_confirm),
                mivra_allow_outgoing_discussion_email() ? 1 : 0,
                static_cast<int>(ini_get_int(INI_fts_min_substring_length)), ini_true(INI_users_can_choose_features),
                user_can_use_instant_messages(u) ? 1 : 0, user_can_use_user_groups(u) ? 1 : 0,
                user_can_use_user_groups(u) ? 1 : 0, user_can_use_discussions(u) ? 1 : 0,
                user_can_use_chat_rooms(u) ? 1 : 0, static_cast<int>(ini_get_int(INI_encryption_default)),
                ini_true(INI_ignore_users_enabled),
                ini_true(INI_jabber_gateways_enabled) && user_can_use_jabber_gateways(u) ? 1 : 0,
                static_cast<int>(ini_get_int(INI_default_ugroup_filter_index)),
                ini_get_int(INI_guest_logins) > 0 ? 1 : 0);
        hprintf("server_info %s\r\n", mivra_server_info());
        hprintf("to_filter_list %s\r\n", filters);
        if (cv < version_24c()) {
            hprintf("ae %s\r\n", cmd_admin_email());
        } else {
            char manager[5000], support[5000];
            hprintf("sd %s:%s:%d:%d:%d:%d\r\n", lib_string_encode2(ini_get(INI_manager), manager),
                    lib_string_encode2(ini_get(INI_support_email), support), ini_true(INI_ads_in_main_window),
                    ini_true(INI_ads_in_chat_rooms), 1, ini_true(INI_show_find_groups) ? 0 : 1);
        }
        cmd_hprintf_group_categories();
    }
    hprint("todo_vis ");
    for (int vis = 0; vis < 4; vis++) {
        char text[5000];
        hprintf("%s:", lib_string_encode2(user_todo_vis_text(vis), text));
    }
    hprint("\r\n");
    char transports[5000];
    hprintf("jg %s\r\n", jabber_default_transports_client_info(transports, sizeof transports));
}

void cmd_brand_data(chan* c) {
    if (client_version(c) >= version_20g()) tpl_set("ver20g", "true");
    tpl_show2("brand.htm");
}

int cmd_tell_new_version(int count, chan* c) {
    if (isroot) return 1;
    const int64_t noticed = vars[VAR_CLIENT_NEW_TIME];
    if (noticed > 0 && noticed + ini_get_time(INI_delay_tell_upgrade) > time_now()) {
        tmsg("not telling about upgrades yet\n");
        return 0;
    }
    if (!count || (c && c->told_new_version)) return 1;
    if (num_told_recently >= ini_get_int(INI_max_tell_upgrade_per_minute)) return 0;
    if (c) c->told_new_version = 1;
    num_told_recently++;
    return 1;
}

void cmd_tell_new_version_clear() { num_told_recently = 0; }

int cmd_tell_new_version_count() { return num_told_recently; }

void cmd_set_winclient_download_info(void (*setter)(const char* name, const char* value)) {
    const char* name = winclient_latest_short_name2();
    if (!*name || !ini_true(INI_use_windows_client)) return;
    setter("winclient_ref", stringf("/files/%s", name));
    setter("winclient_filename", name);
    setter("winclient_size", stringf("%s %s", lib_comma(winclient_size()), lang_get("bytes")));
    setter("winclient_download_time", winclient_download_time());
    setter("winclient_name", mivra_win_program_name());
    setter("winclient_ver", lib_int_to_version(winclient_latest_version()));
    setter("host_name", ini_get(INI_domain));
    setter("host_port", int_to_str(mivra_port()));
    char client[5000], link[5000], note[5000];
    nsprintf(client, sizeof client - 1, lang_getf("%s Windows Client"), mivra_program_name());
    nsprintf(link, sizeof link - 1, "<a target='helpwin' href=\"/help/%s/%s/winabout.htm\">%s</a>", lang_current(),
             lang_get_tpl_name(), client);
    nsprintf(note, sizeof note - 1, lang_getf("For better performance try using the %s"), link);
    setter("winclient_note", note);
}

// ---- Update page and notices ----

void cmd_update_data(chan* c) {
    const int msg_from = form_find_int("msg_from");
    dmsg("cmd_update_data\n");
    loggedin* r = user_chan_login(c);
    int tid = 0, hid = 0, id = 0, kind = 0;
    char display[5000] = "", extra1[5000] = "", extra2[5000] = "";
    const int pending = r ? user_getrequest(r, &tid, &hid, &id, &kind, display, extra1, extra2) : 0;
    dmsg("user_getrequest returned %d, %p\n", pending, static_cast<void*>(r));
    if (pending) {
        tpl_setf("request_ref", "%s?cmd=chat_list&gid=%d&hid=%d&tok=%s", hosts_get(hid), id, hid, cur_token);
        tpl_set("request_display", display);
        cmd_tpl_host_set(hid);
        tpl_set_int("request_uid", id);
        tpl_set_int("request_hid", hid);
        tpl_set_int("request_tid", tid);
    }
    tpl_set_callback(r_friends_cb);
    tpl_set_callback_ignore(r_ignore_cb);
    tpl_set_callback_msg(r_xmsg_cb);
    tpl_reset("small_update");
    tpl_show2("update_data.htm");
    cmd_get_messages(c, msg_from);
    dmsg("after cmd_get_messages\n");
}

void r_xmsg_cb(const char*) {
    const loggedin* r = user_chan_login(cur_chan);
    if (!r) return;
    for (const xmsg* x = user_xmsgs(r->uid); x; x = x->next) {
        tpl_set("xmsg_name", x->kind);
        tpl_set("xmsg_data", x->data);
        tpl_show_cb();
    }
    user_xmsgs_clear(r->uid);
}

const char* cmd_xmsg_msg(const char* kind, const char* text) {
    static char line[5001]; // at most 4999 characters and the terminator written after the bound
    nsprintf(line, 5000, "TYPE xmsg %s %s\r\n", kind ? kind : "", text ? text : "");
    return line;
}

int cmd_xmsg_push(chan* c, const char* kind, const char* text) {
    uprintf("%s", cmd_xmsg_msg(kind, text));
    return uprintf_send(c);
}

int cmd_send_xmsg(int hid, int uid, int min_version, const char* kind, const char* data) {
    const loggedin* r = loggedin_user_find(hid, uid);
    if (!r) return 0;
    // A push that could not start reached nobody: the caller queues the notice.
    if (r->listen_port > 0) return sendmsg_user(uid, cmd_xmsg_msg(kind, data)) ? 1 : 0;
    chan* c = r->update_chan;
    // Channel records are reused: the held request must still be this user's.
    const loggedin* owner = c && c->listening ? user_chan_login(c) : nullptr;
    if (!owner || owner->hid != hid || owner->uid != uid || owner->client_version < min_version) return 0;
    return cmd_xmsg_push(c, kind, data) ? 1 : 0;
}

void cmd_listen_check(chan* c) {
    imsg("cmd_listen_check(%d)\n", c ? c->id : 0);
    if (c ? c->is_halvex_client : is_halvex_client) hprint("+ OK\r\n");
    else cmd_ok_lang(1, "OK");
}
