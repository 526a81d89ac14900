#include "cmd_login.h"

#include "cgilib.h"
#include "chan.h"
#include "advert.h"
#include "check_email.h"
#include "cmd.h"
#include "cmd_client.h"
#include "cmd_features.h"
#include "cmd_group.h"
#include "cmd_language.h"
#include "cmd_login_page.h"
#include "cmd_main.h"
#include "cmd_user.h"
#include "dfile.h"
#include "dir.h"
#include "emsg.h"
#include "encrypt_lib.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "lib_encode.h"
#include "lib_time.h"
#include "mfile.h"
#include "mivra.h"
#include "popauth.h"
#include "safe.h"
#include "sendmsg.h"
#include "timer.h"
#include "todo.h"
#include "tpl.h"
#include "ugroup.h"
#include "uinfo.h"
#include "umsg.h"
#include "user.h"
#include "user_login.h"
#include "user_pass.h"
#include "user_pgroups.h"
#include "user_prefs.h"
#include "user_state.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

bool has_socket(const chan* c) { return c && c->socket != CHAN_NO_SOCKET; }

// The attributes of a cookie that stands for a login: never readable by page
// scripts, and kept to SSL when the login came over SSL.
const char* secret_cookie_attrs(const chan* c) { return c && c->use_ssl ? "HttpOnly; Secure" : "HttpOnly"; }

char* lower_copy(const char* name, char* out) {
    ncpy(out, name, 4999);
    return strlwr(out);
}

// The saved-login choice of the login page.
void save_login_choice(chan* c, const uinfo* u) {
    const char* save = form_find("save_name");
    if (!*save) return;
    const char* name = uinfo_user(u);
    if (!strcmp(save, "pass")) {
        // The browser keeps a random token, never the password.
        char token[2 * REMEMBER_TOKEN_BYTES + 1];
        user_remember_make(uinfo_uid(u), token, sizeof token);
        cmd_set_cookie("ks_user", name);
        cmd_set_cookie_attr("ks_pass", token, secret_cookie_attrs(c));
    } else if (!strcmp(save, "name")) {
        cmd_set_cookie("ks_user", name);
        cmd_set_cookie_attr("ks_pass", "", secret_cookie_attrs(c));
    } else {
        cmd_set_cookie("ks_user", "");
        cmd_set_cookie_attr("ks_pass", "", secret_cookie_attrs(c));
    }
}

// A log-out on a browser that saved the login ends that saved login too: a
// bare visit to the root page then shows the login page. The name stays.
void forget_saved_login(chan* c, int uid) {
    const char* header = c->head ? c->head->cookie : "";
    char token[5000];
    ncpy(token, cookie_find(header, "ks_pass"), 4999);
    if (!*token) return;
    if (!user_remember_forget(uid, token)) emsg("The saved login of user %d could not be forgotten\n", uid);
    cmd_set_cookie_attr("ks_pass", "", secret_cookie_attrs(c));
}

// Saves a changed copy of the user's record; the hashes then hold it.
void save_field(int hid, int uid, int field, const char* text, int value) {
    uinfo* copy = uinfo_find_dup(hid, uid, 0);
    if (!copy) return;
    if (text) uinfo_sets(copy, field, text);
    else uinfo_seti(copy, field, value);
    uinfo_save(copy, 1);
    uinfo_free(copy);
}

void login_page_choices(chan* c, const uinfo* u) {
    const int hid = uinfo_hid(u), uid = uinfo_uid(u);
    save_login_choice(c, u);
    user_set_show_features(hid, uid);
    if (const char* lang = form_find("change_lang"); *lang) {
        tmsg("change_lang=[%s]\n", lang);
        lang_set(lang);
        save_field(hid, uid, field_language, lang_current(), 0);
    }
    cmd_read_local_time(c, hid, uid);
    if (const char* set = form_find("change_template"); *set) {
        tmsg("change_template=[%s]\n", set);
        lang_set_tpl_name(set);
        save_field(hid, uid, field_template_set, nullptr, lang_get_tpl_name_number(lang_get_tpl_name()));
    }
}

// The online message the login starts with.
const char* login_message(int uid, int set_state) {
    if (set_state) return user_value_get(uid, "offline_msg");
    if (user_value_true(uid, "client_wide_online_msg")) return user_value_get(uid, "online_msg");
    return form_find("set_online_message");
}

// The availability of this login for online support, from the form or the user's lasting choice.
void login_online_support(int uid) {
    if (form_value_specified("available_for_online_support")) {
        user_value_set(uid, "available_for_online_support2",
                       form_find_int("available_for_online_support") ? "true" : "false");
        return;
    }
    const std::string lasting = user_value_get(uid, "available_for_online_support");
    if (lasting != user_value_get(uid, "available_for_online_support2"))
        user_value_set(uid, "available_for_online_support2", lasting.c_str());
}

int login_failed(chan* c, const char* user, const char* error) {
    const char* why = *error ? error : lang_get("user or password incorrect");
    tpl_setf("message", "%s - %s", lang_get("Sorry - login failed"), why);
    tpl_set("user", user);
    if (c->is_halvex_client) tpl_show2("login_fail.htm");
    else if (form_value_specified("hide_menu_and_friends")) cmd_ok(0, why);
    else cmd_login(c);
    return 1;
}

// A login whose record could not be stored ends: its answer says it failed,
// so no session is left that the client was not told of. A later login
// that took the record over keeps it.
void login_undo(int uid, uint64_t token) {
    loggedin* r = loggedin_user_find(host_id(), uid);
    if (r && r->token == token) user_logout(r);
}

std::string failed_login_user;

int show_login_store_failed(chan* c, int, const char*) {
    return login_failed(c, failed_login_user.c_str(), lang_get("Failed to save."));
}

// Keeps the answer just made until the login's record (write write_no, of
// the writes since mark) took its place; else the login ends and the answer
// says it failed. False when there is nothing to wait for.
bool hold_login_answer(chan* c, long mark, long write_no, int uid, uint64_t token, const std::string& user) {
    auto stored = [write_no, uid, token, user](int ok) {
        const bool in_place = loggedin_write_outcome(write_no) == 1 && ok;
        if (!in_place) {
            login_undo(uid, token);
            failed_login_user = user;
        }
        return in_place;
    };
    return cmd_hold_answer(c, mark, stored, show_login_store_failed);
}

// The session cookie, the request context and the first page of a login;
// *write_no the record's write when it waits for the turn's sync, -1 when
// the record could not be stored.
int login_answer(chan* c, loggedin* r, const uinfo* u, int listen, int success, long* write_no) {
    const uint64_t cookie = user_make_tok();
    if (!cookie) return 0;
    const bool browser = !c->is_halvex_client;
    // Bound now: the session's links alone, seen by anyone, are no login.
    if (browser) r->cookie_token = cookie;
    if (browser) {
        char value[64];
        nsprintf(value, 63, "%llu", static_cast<unsigned long long>(cookie));
        char name[64];
        nsprintf(name, 63, "TOKEN_%d", uinfo_uid(u));
        tmsg("Setting cookie %s\n", name);
        // A session ends with the browser; only a saved login outlives it.
        cmd_set_session_cookie_attr(name, value, secret_cookie_attrs(c));
        cmd_set_session_cookie_attr("TOKEN", value, secret_cookie_attrs(c));
    }
    r->client_version = c->is_halvex_client ? c->client_version : 0;
    // The main frame's choices go to disk with the record, in its one write.
    if (browser) cmd_frame_choices_into(r);
    // The answer carries the session: it stands only once the record is stored.
    if (!loggedin_write_in_turn(r, write_no)) {
        *write_no = -1;
        return 0;
    }
    user_chan_set_login(c, r);
    imsg("r_login_raw finish\n");
    uinfo* master = uinfo_find(uinfo_hid(u), uinfo_uid(u), 0);
    cmd_set_chan_user(c, master, r->token);
    cmd_set_cur_chan(c);
    cmd_tpl_standard_set();
    cmd_save_client_type_and_ip(c, 0);
    if (c->is_halvex_client) {
        uinfo_tpl_set(master, "", 1);
        if (c->client_listens && !(listen && success)) {
            c->listening = 1;
            user_assign_update_chan(r, c, c);
        }
        cmd_login_data(c);
        return 1;
    }
    cmd_main_frame_page();
    return 1;
}

} // namespace

char* form_find_login_user2(char* out, const char* field) {
    char typed[5000];
    ncpy(typed, form_find(field), 4900);
    ext_auth_translate_name(typed, out, 0);
    out[4900] = 0;
    return out;
}

char* form_find_login_user(char* out) { return form_find_login_user2(out, "user"); }

int r_login(chan* c, int resumed, int success) {
    if (has_socket(c) && *ini_get(INI_local_users_from) && !lib_ip_from_match(c->socket, ini_get(INI_local_users_from))) {
        cmd_login(c);
        return 1;
    }
    char user[5000], lower[5000];
    form_find_login_user(user);
    const int reject = form_find_int("reject_if_online");
    if ((reject > 0 || reject == -1) && has_socket(c)) {
        const uinfo* u = uinfo_find_name(host_id(), lower_copy(user, lower), 0);
        if (u && strcmp(uinfo_gets(u, field_last_ip), lib_ip(c->socket))) {
            const bool online = user_state_get(uinfo_hid(u), uinfo_uid(u)) != USER_STATE_OFFLINE;
            const bool recent = reject > 0 && cmd_online_ago_real(u) < reject;
            if (online || recent) {
                cmd_ok(0, "reject_if_online");
                return 1;
            }
        }
    }
    cmsg("Log in as [%s]\n", user);
    return r_login_raw(c, resumed, success, 0, user, form_find("pass"));
}

int r_login_raw(chan* c, int resumed, int success, int listen, const char* name, const char* text) {
    char error[5000] = "";
    char user[5000], lower[5000];
    ncpy(user, name ? name : "", 4999);
    lower_copy(user, lower);
    if (!text) text = "";
    if (c->is_halvex_client && !ini_true(INI_use_windows_client))
        return login_failed(c, user, "Windows client login is not available on this server");
    if (!c->is_halvex_client && !ini_true(INI_use_web_browser_interface))
        return login_failed(c, user, "Web browser login is not available on this server");
    char what[100];
    nsprintf(what, 99, "login %s", user);
    mivra_set_cmd(what);
    if (!strcmp(form_find(lang_get("Login")), "NoJavaScript"))
        return login_failed(c, user, lang_get("You need JavaScript enabled to login"));
    dmsg("r_login_raw(%d,%d,%d,%d,%s,***\n", c->id, resumed, success, listen, user);

    const uinfo* u = nullptr;
    const char* stored = ""; // what an outside authority accepted, kept (hashed) for later logins
    wiped_text kept;         // its hash made beside the loop
    bool have_kept = false;
    if (listen) {
        u = uinfo_find_name(host_id(), lower, 0);
        if (!u) return login_failed(c, user, error);
    } else if (resumed && !success) {
        const char* why = text;
        if (!strncasecmp(why, "no reply", 8))
            why = lang_get(auth_is_pop() ? "No reply from the authenticating POP server"
                                         : "No reply from the authenticating process");
        return login_failed(c, user, why);
    } else if (resumed == LOGIN_RESUMED_CHECKED) {
        u = uinfo_find_name(host_id(), lower, 0);
        if (!u) return login_failed(c, user, error);
    } else if (resumed) {
        u = uinfo_find_name(host_id(), lower, 0);
        bool created = false;
        if (!u) {
            if (!auth_using() && !*text)
                return login_failed(c, user, lang_get("Can't automatically create new account - no password available"));
            // Made for an outside authority: the account holds its marker, no password.
            if (!user_create(lower)) return login_failed(c, user, lang_get("Can't create new user account"));
            u = uinfo_find_name(host_id(), lower, 0);
            if (!u) return login_failed(c, user, error);
            created = true;
        }
        if (auth_is_external()) {
            dmsg("auth returned data [%s]\n", text);
            user_parse_authent_values(uinfo_find_name(host_id(), lower, 0), text);
            u = uinfo_find_name(host_id(), lower, 0); // the saved version
            if (!u) return login_failed(c, user, error);
            text = "";
            if (uinfo_getf(u, f_banned)) {
                nsprintf(error, 4999, lang_getf("You have been banned from %s"), lib_program_name());
                return login_failed(c, user, error);
            }
        }
        if (created) user_create_finish(u);
        stored = text;
        // The hash to keep is made beside the loop; the login runs again with it.
        if (*stored && !user_new_hash_take(c, stored, &kept.text)) {
            if (user_kept_hash_later(c, u, stored, user, 0, cmd_login_finish)) return 0;
        } else if (*stored) {
            have_kept = true;
        }
    } else {
        imsg("r_login(%s,***)\n", user);
        u = user_login(user, text, c, error);
        if (!u) {
            if (c->waiting) {
                imsg("user_login_raw is waiting for an authentication to return\n");
                return 0;
            }
            return login_failed(c, user, error);
        }
    }
    // A client that offers a port on a busy server is checked first; the check's end runs this login again.
    int lport = 0, lssl = 0;
    char pin[65];
    const int offered = sendmsg_form_find_lport(&lport, &lssl);
    sendmsg_form_pin(pin);
    if (!listen && offered && sendmsg_allow_listen_login() &&
        sendmsg_login(c, uinfo_uid(u), 1, lport, lssl, pin, form_find("ips"), form_find_int("ctok"), 0))
        return 0;

    const int set_state = form_find_int("set_state");
    login_online_support(uinfo_uid(u));
    const std::string message = login_message(uinfo_uid(u), set_state);
    // The answer waits for what the login stores from here on.
    const long mark = umsg_append_mark();
    // Stored once, whole, by the answer (login_answer).
    loggedin* r =
        user_login_complete(u, stored, set_state, message.c_str(), have_kept ? kept.text.c_str() : nullptr, 0);
    if (!r) return login_failed(c, user, error);
    const int uid = r->uid;
    const uint64_t token = r->token;
    if (listen && success) {
        sendmsg_record(r, c, lport, lssl, pin, form_find_int("ctok"));
        tpl_set("use_listening", "true");
    }
    cmd_login_complete(c, r, u);
    login_page_choices(c, u);
    u = uinfo_find(uinfo_hid(u), uinfo_uid(u), 0); // the choices saved a new version
    long write_no = 0;
    if (!u || !login_answer(c, r, u, listen, success, &write_no)) {
        login_undo(uid, token);
        if (write_no < 0) ncpy(error, lang_get("Failed to save."), 4999);
        return login_failed(c, user, error);
    }
    if (write_no > 0 && hold_login_answer(c, mark, write_no, uid, token, user)) return 0;
    return 1;
}

int cmd_login_finish(int ok, int tag, int send, const char* name, const char* text) {
    (void)send;
    chan* c = cmd_cur_chan();
    if (!c) return 0;
    char user[5000];
    if (name && *name) ncpy(user, name, 4999);
    else form_find_login_user(user);
    return r_login_raw(c, tag == LOGIN_RESUMED_CHECKED ? tag : 1, ok, 0, user, text);
}

void cmd_login_complete(chan* c, loggedin* r, const uinfo* u) {
    // The remember-me cookie holds no password: only the form's goes to the mail
    // checker, and only when the user ticked that it may.
    check_email_apply_default(uinfo_uid(u), uinfo_user(u), form_find_int("ce_login_pass") ? form_find("pass") : "",
                              uinfo_email(u));
    const int login_id = form_find_int("login_id");
    // Until the message summary keeps the last login id, every login is a new one.
    dmsg("login_id=%d last_login_id=%d\n", login_id, 0);
    r->same_login_id = 0;
    r->using_ssl = c && c->use_ssl ? 1 : 0;
}

void cmd_read_local_time(chan* c, int hid, int uid) {
    (void)c;
    if (!form_value_specified("u_day")) return;
    const int diff = lib_time_diff(form_find_int("u_day"), form_find_int("u_hour"), form_find_int("u_min"),
                                   form_find_int("u_sec"));
    dmsg("local time diff=%d\n", diff);
    uinfo* copy = uinfo_find_dup(hid, uid, 0);
    if (!copy) return;
    const int old = uinfo_geti(copy, field_time_diff);
    if (abs(old - diff) <= 5) {
        dmsg("dif hasn't changed\n");
    } else {
        dmsg("updating user-inf\n");
        uinfo_seti(copy, field_time_diff, diff);
        tmsg("time diff changed from %d to %d (1/2 hour chunks: %d to %d)\n", old, diff, old / 1800, diff / 1800);
        uinfo_save(copy, 1);
    }
    uinfo_free(copy);
}

void cmd_login_data(chan* c) {
    if (!local_check()) return;
    if (c && c->is_halvex_client) cmd_tpl_set_user_details3("my_details", cur_inf, halvex_client_version, 1);
    tpl_set_int("my_hid", cur_hid);
    tpl_set_int("my_uid", cur_uid);
    tpl_set("my_display", cur_display ? cur_display : uinfo_display(cur_inf));
    int online = 0, offline = 0;
    user_get_friend_prefs(cur_uid, &online, &offline);
    // As reload_prefs gives them: the client ticks its boxes on "true" only.
    tpl_set("online_tellme", online ? "true" : "false");
    tpl_set("offline_tellme", offline ? "true" : "false");
    tpl_set("accept_email_address", user_accepts_email_address(cur_uid));
    const int64_t todo_changed = user_todo_file_time(cur_uid);
    tpl_set_int("todo_mod_ago", static_cast<int>(todo_changed ? time_now() - todo_changed : 0));
    tpl_set_int("todo_validity", static_cast<int>(todo_changed));
    tpl_set_int("time_diff", lib_cur_time_offset());
    if (halvex_client_version >= lib_version_to_int("2.0g")) {
        char full[5000];
        tpl_set("user_data", "true");
        cmd_hprint_success();
        hprintf("user_data %d:%d:%s", cur_hid, cur_uid, lib_string_encode(uinfo_user(cur_inf)));
        hprintf(":%s", lib_string_encode(cur_display ? cur_display : uinfo_display(cur_inf)));
        hprintf(":%s", lib_string_encode(cur_token));
        hprintf(":%s\r\n", lib_string_encode(cmd_cur_full_user_name(full)));
    }
    tpl_show2("login_data.htm");
    if (const char* cert = uinfo_gets(cur_inf, field_certificate); *cert) {
        const int client = form_find_int("cert_csum");
        const int server = encrypt_cert_checksum(cert);
        dmsg("csum client=%d, server=%d\n", client, server);
        if (server > 0) {
            if (client == server) hprint("cert x\r\n");
            else hprintf("cert %s\r\n", lib_string_encode(cert));
        }
    }
    user_hprintf_prefs(cur_uid, halvex_client_version);
    cmd_server_data(c);
    cmd_brand_data(c);
    cmd_web_browser_page();
    cmd_win_client_show_chat_room_at_login();
    cmd_new_ad(c);
    tmsg("pre cmd_sub_data\n");
    cmd_sub_data(c, 1);
    tmsg("post cmd_sub_data\n");
    cmd_update_data(c);
    cmd_user_setup_data();
    cmd_maybe_language_data(c);
}

void cmd_web_browser_page() {
    const char* text = ini_get(INI_win_client_web_page);
    int width = 0, scroll = 0, ugid = 0, at = 0;
    char version[5000], ips[5000];
    if (sscanf(text, "%d %d %4999s %d %4999s %n", &width, &scroll, version, &ugid, ips, &at) < 5 || !at ||
        !text[at])
        return;
    if (!cmd_is_match_for_cur_user(ugid, ips)) return;
    char v[5000], a[5000];
    hprintf("web_page_info %d:%d:%s:%s\r\n", width < 1 ? 1 : width, scroll, lib_string_encode2(version, v),
            lib_string_encode2(text + at, a));
}

void cmd_win_client_show_chat_room_at_login() {
    for (int i = 0; i < ini_multi_count(INI_client_open_group_window); i++) {
        int gid = 0, main_too = 0, ugid = 0;
        char ips[5000];
        if (sscanf(ini_get_multi(INI_client_open_group_window, i), "%d %d %d %4999s", &gid, &main_too, &ugid, ips) < 4)
            continue;
        if (cmd_is_match_for_cur_user(ugid, ips)) hprintf("open_group %d:%d\r\n", gid, main_too);
    }
}

int cmd_is_match_for_cur_user(int ugid, const char* ips) {
    if (strcmp(ips, "*")) {
        if (!has_socket(cur_chan) || !lib_ip_from_match(cur_chan->socket, ips)) {
            dmsg("show_web_page -> ip match fail (%s)\n", ips);
            return 0;
        }
    }
    if (ugid > 0) {
        dmsg("show_web_page ->  checking member of %d\n", ugid);
        if (!ugroup_is_member(ugid, cur_hid, cur_uid, 1)) {
            dmsg("show_web_page -> ugroup_member_match (%d) fail\n", ugid);
            return 0;
        }
    }
    return 1;
}

void cmd_logout(chan* c) {
    imsg("User logout\n");
    loggedin* r = c ? user_chan_login(c) : nullptr;
    char after[200] = "";
    if (r) ncpy(after, loggedin_frame_of(r).after_logout_page, 199);
    char display[5000], full[5000];
    ncpy(display, cur_display ? cur_display : "", 4999);
    cmd_cur_full_user_name(full);
    if (c) c->listening = 0;
    if (r && c && !c->is_halvex_client) forget_saved_login(c, r->uid);
    if (r) {
        user_assign_update_chan(r, nullptr, c);
        loggedin_remove_file(r->uid);
        user_logout(r);
        user_chan_set_login(c, nullptr);
        c->uinfo = nullptr;
        c->token_num = 0;
        isroot = 0;
    }
    if (c && c->is_halvex_client) cmd_ok_lang(1, "You are logged out");
    else if (!*after) cmd_login_cached(c);
    else if (!strcmp(after, "blank.htm")) hprint("<html></html>\n");
    else {
        tpl_set("url", after);
        tpl_set("message", "");
        tpl_show2("redirect_blank.htm");
    }
    gmsg(LOG_ACTIONS * 100 + LOG_USERS, "User %s (%s) logged out\n", display, full);
    imsg("Done logout\n");
}

void cmd_call_logout() {
    tpl_set("is_validated_message", "true");
    tpl_set_raw("message", "<script>Logout()</script>");
    tpl_show2("ok.htm");
}

int cmd_check_cookie_login(chan* c) {
    if (!c || query_num() != 0) return 0;
    const char* path = c->head ? c->head->path : "";
    if (strlen(path) > 1 && strcmp(path, mivra_iprogram()) && strcmp(path, mivra_iprogram() + 1)) return 0;
    const char* header = c->head ? c->head->cookie : "";
    char name[5000], token[5000], lower[5000];
    ncpy(name, cookie_find(header, "ks_user"), 4999);
    ncpy(token, cookie_find(header, "ks_pass"), 4999);
    if (!*name || !*token) return 0;
    const uinfo* u = uinfo_find_name(host_id(), lower_copy(name, lower), 0);
    if (!u || !user_remember_check(uinfo_uid(u), token)) {
        imsg("Saved login of [%s] not accepted\n", name);
        return 0;
    }
    // A saved login passes the same ban and lockout checks as a typed password.
    if (user_can_try_login(c, u, 1)) return 0;
    return r_login_raw(c, 1, 1, 0, name, "");
}
