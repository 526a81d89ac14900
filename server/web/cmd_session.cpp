// Session checks, the home-server check of users of other servers, and the
// host-command entry.
#include "cmd_session.h"

#include "cgilib.h"
#include "chan.h"
#include "cmd.h"
#include "cmd_admin.h"
#include "cmd_chat.h"
#include "cmd_friend_edit.h"
#include "cmd_main.h"
#include "cmd_msg.h"
#include "cmd_state.h"
#include "cmd_user_page.h"
#include "cmd_wait.h"
#include "dlib.h"
#include "dmalloc.h"
#include "emsg.h"
#include "hosts.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "lib_encode.h"
#include "member.h"
#include "mivra.h"
#include "safe.h"
#include "sub.h"
#include "timer.h"
#include "tpl.h"
#include "ugroup_rights.h"
#include "umsg_remote.h"
#include "uinfo.h"
#include "user.h"
#include "user_login.h"
#include "user_pass.h"
#include "user_rights.h"

#include <cstdlib>
#include <cstring>

int bad_hid = 0;
int bad_uid = 0;

namespace {

constexpr int token_text_max = 99; // a token is read into 100 characters

// A decimal number up to the first non-digit; 0 when there is none or it
// does not fit (no token number is 0).
uint64_t read_number(const char* p) {
    uint64_t v = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        const uint64_t d = static_cast<uint64_t>(*p - '0');
        if (v > (UINT64_MAX - d) / 10) return 0;
        v = v * 10 + d;
    }
    return v;
}

int read_id(const char* p) {
    uint64_t v = read_number(p);
    return v <= 0x7fffffff ? static_cast<int>(v) : 0;
}

// The parts of a token text; has_uid and has_token tell whether each "_" was there.
struct token_parts {
    int hid = 0, uid = 0;
    uint64_t token = 0;
    bool has_uid = false, has_token = false;
};

token_parts token_read(const char* text) {
    token_parts t;
    t.hid = read_id(text);
    const char* p = strchr(text, '_');
    if (!p) return t;
    t.has_uid = true;
    t.uid = read_id(p + 1);
    p = strchr(p + 1, '_');
    if (!p) return t;
    t.has_token = true;
    t.token = read_number(p + 1);
    return t;
}

// The token text for a log line: the host and user part, the number masked.
const char* token_masked(const char* text, char* bf) {
    const char* cut = strchr(text, '_');
    if (cut && strchr(cut + 1, '_')) cut = strchr(cut + 1, '_');
    int keep = cut ? static_cast<int>(cut - text) + 1 : 0;
    if (keep > 40) keep = 40;
    ncpy(bf, text, keep);
    nstrcat(bf, "***", 60);
    return bf;
}

// The form value tok, at most token_text_max characters, also as the current token.
const char* request_token(char* bf) {
    ncpy(bf, form_find("tok"), token_text_max);
    ncpy(cur_token, bf, token_text_max);
    return bf;
}

// The request is no longer tied to the session the channel held.
void chan_drop_session(chan* c) {
    c->uinfo = nullptr;
    c->token_num = 0;
    user_chan_set_login(c, nullptr);
}

// Makes u the request's user: channel, request context and page values.
void use_user(chan* c, uinfo* u, uint64_t token) {
    cmd_set_chan_user(c, u, token);
    cmd_set_cur_chan(c);
    if (!c->update_request) cmd_tpl_reset();
    cmd_tpl_standard_set();
}

// Offers the word to the chains a remote user may use.
void run_remote_user_command(chan* c) {
    dmsg("cur_hid=%d, cur_uid=%d\n", cur_hid, cur_uid);
    const char* word = form_find("cmd");
    if (cmd_session_guard(c, word, 1)) return;
    if (!process_any_user_commands(c, word) && !process_no_or_any_user_commands(c)) process_no_cmd(c);
}

// A failed local check: the channel keeps no session.
int local_check_failed(chan* c) {
    if (loggedin* held = user_chan_login(c); held && held->update_chan == c) held->update_chan = nullptr;
    chan_drop_session(c);
    return 0;
}

// The address and cookie confirmations of a found session; 1 when it passes.
int session_confirmed(chan* c, loggedin* r) {
    const char* from = ini_get(INI_local_users_from);
    if (*from) {
        const uint32_t peer = lib_ip_to_int(chan_remote_ip(c));
        if (peer != r->client_ip) {
            if (!lib_ip_from_match(c->socket, from)) {
                imsg("Session of uid=%d refused from %s (not in local_users_from)\n", r->uid, chan_remote_ip(c));
                return 0;
            }
            r->client_ip = peer;
        }
    }
    char name[40];
    nsprintf(name, 39, "TOKEN_%d", r->uid);
    const uint64_t cookie = read_number(cookie_find(c->head ? c->head->cookie : "", name));
    dmsg("Session cookie %s %s\n", name, cookie ? "given" : "not given");
    if (r->cookie_token > 0 && cookie != r->cookie_token) {
        dmsg("Session cookie %s does not match the session\n", name);
        tpl_set(cookie ? "bad_cookie" : "no_cookie", "true");
        return 0;
    }
    if (cookie > 0) r->cookie_token = cookie;
    return 1;
}

// Password with the request: the check answers at once or parks the request.
int password_with_request(chan* c, const char* name) {
    chan_drop_session(c);
    char pass[101];
    ncpy(pass, form_find("auth_pass"), 100);
    const int queued = user_password_check(name, pass, c, 1, cmd_isloggedin_cb, nullptr);
    if (!c->waiting) {
        tmsg("did immeidate cmd_isloggedin callback=%d\n", !queued);
        return 2;
    }
    tmsg("waiting on cmd_isloggedin password check\n");
    return 0;
}

// The user named by become_user in place of the administrator u; 1 when it took.
int become_user(chan* c, uinfo* u) {
    if (!uinfo_isroot(u)) {
        cmd_ok_lang(0, "You must be an administrator to impersonate other users");
        return 0;
    }
    if (!cmd_root_check()) return 0; // it answered why
    char other[101];
    ncpy(other, form_find("become_user"), 100);
    uinfo* v = uinfo_find_name(host_id(), other, 0);
    if (!v) {
        cmd_okf(0, lang_getf("Can not become non-existant user (%s)"), other); // the result page encodes it
        return 0;
    }
    imsg("Administrator %s becomes user %s\n", uinfo_gets(u, field_user), uinfo_gets(v, field_user));
    use_user(c, v, 0);
    return 1;
}

int remote_lookup_failed(chan* c, int send, const char* why) {
    dmsg("remote_user_lookup failed - %s\n", why);
    cmd_okf(0, lang_getf("Could not authenticate you with your home %s server - %s"), mivra_program_name(), why);
    if (!send) hsend(c, h_content);
    return 1;
}

// A desktop client's send answers only with the result pages of the reply
// lines, which read none of the page values of a session: building them was
// a share of every message sent. A page asked for by name may read them.
bool answers_in_reply_lines_only(const chan* c) {
    return c->is_halvex_client && !c->update_request && !tpl_get_override()[0] &&
           !strcmp(form_find("cmd"), "u_send_message");
}

} // namespace

// ---- Local sessions ----

int cmd_isloggedin(chan* c) {
    if (c->socket == CHAN_NO_SOCKET) return 0;
    char name[101];
    ncpy(name, form_find("auth_user"), 100);
    if (*name) return password_with_request(c, name);

    char tok[token_text_max + 1], masked[64];
    request_token(tok);
    bad_hid = bad_uid = 0;
    token_parts t = token_read(tok);
    if (t.hid != host_id()) return local_check_failed(c);
    dmsg("Check if local logged in %s\n", token_masked(tok, masked));
    if (!t.has_token) return local_check_failed(c);
    bad_uid = t.uid;
    bad_hid = t.hid;

    loggedin* r = cmd_user_find_loggedin(c, t.hid, t.uid, t.token);
    uinfo* u = r ? uinfo_find(r->hid, r->uid, 0) : nullptr;
    if (!u || !session_confirmed(c, r)) return local_check_failed(c);
    user_chan_set_login(c, r);
    r->using_ssl = c->ssl != nullptr;
    cmd_set_chan_user(c, u, t.token);
    cmd_set_cur_chan(c);
    loggedin_contacted_now(r);
    dmsg("Yes, he's logged in uid=%d\n", r->uid);
    if (!c->update_request) cmd_tpl_reset();
    if (!answers_in_reply_lines_only(c)) cmd_tpl_standard_set();
    if (!c->update_request) cmd_save_client_type_and_ip(c, 1);
    return 1;
}

int cmd_isloggedin_cb(int ok, int chan_id, int send, const char* name, const char* message) {
    tmsg("cmd_isloggedin_cb(%d,%d,%d,%s)\n", ok, chan_id, send, name ? name : "");
    // The check gives no channel number: its answer runs with the request's channel current.
    chan* c = chan_id ? chan_find(chan_id) : cmd_cur_chan();
    if (!c) return 1;
    uinfo* u = uinfo_find_name(host_id(), name ? name : "", 0);
    // A refused check leaves the request nobody's.
    if (ok && u) use_user(c, u, 0);
    if (ok && u && form_def("become_user") && !become_user(c, u)) return 1;
    if (!ok) {
        cmd_ok(0, message ? message : ""); // on failure the message is the reason
    } else if (!u) {
        cmd_ok_lang(0, "Invalid user or password");
    } else {
        dmsg("cur_hid=%d, cur_uid=%d\n", cur_hid, cur_uid);
        const char* word = form_find("cmd");
        if (!process_local_user_commands(c, word) && !process_any_user_commands(c, word) &&
            !process_no_or_any_user_commands(c))
            process_no_cmd(c);
    }
    return 1;
}

loggedin* cmd_user_find_loggedin(chan* c, int hid, int uid, uint64_t token) {
    int reactivated = 0;
    loggedin* r = user_find_loggedin(hid, uid, token, &reactivated);
    // A login brought back from its file stays what it was made by: a
    // browser's is not turned into the desktop client's by a request naming it.
    if (r && reactivated && r->client_version > 0) {
        r->client_version = c->client_version;
        if (c->client_version >= lib_version_to_int("1.5a") && hid == host_id()) user_tell_sinfo_reload();
    }
    return r;
}

// ---- Users of other servers ----

int cmd_remote_isloggedin(chan* c) {
    char tok[token_text_max + 1], masked[64];
    if (!*request_token(tok)) return 0;
    // A token that does not begin with a host id names no other server.
    if (tok[0] < '0' || tok[0] > '9') return 0;
    token_parts t = token_read(tok);
    if (t.hid == host_id()) return 0;
    dmsg("Check if remote logged in %s\n", token_masked(tok, masked));
    if (!t.has_token) return 0;
    if (uinfo* u = remote_user_get(t.hid, t.uid, t.token)) {
        uinfo_setf2(u, f_is_cached, 1);
        use_user(c, u, t.token);
        return 1;
    }
    dmsg("inf is null for %d,%d\n", t.hid, t.uid);
    remote_user_lookup(c, t.hid, t.uid, t.token);
    return 2;
}

void remote_user_lookup(chan* c, int hid, int uid, uint64_t token) {
    imsg("remote_user_lookup(%d,%d,%d)\n", c->id, hid, uid);
    char form[200];
    nsprintf(form, 199, "hid=%d&uid=%d&tok=%llu", hid, uid, static_cast<unsigned long long>(token));
    host_wait_command(c, c->id, hid, "user_lookup", form, remote_user_lookup_cb, 0);
}

int remote_user_lookup_cb(int ok, int tag, int send, const char* saved, const char* answer) {
    const char* query = saved ? saved : "";
    const int hid = val_findi(query, "hid"), uid = val_findi(query, "uid");
    const uint64_t token = read_number(val_find(query, "tok"));
    dmsg("remote_user_lookup_cb(%d,hid=%d&uid=%d,%s)\n", ok, hid, uid, answer ? answer : "");
    chan* c = chan_find(tag);
    if (!c) return 0;
    if (!ok) return remote_lookup_failed(c, send, answer ? answer : "");
    char* line = d_strdup(answer ? answer : "");
    char* rest = nullptr;
    const int n = ok_split(line, &rest);
    if (!n) {
        int r = remote_lookup_failed(c, send, rest);
        d_free(line);
        return r;
    }
    uinfo* u = uinfo_parse(rest);
    d_free(line);
    // The home server speaks only for its own user.
    if (!u || u->hid != hid || u->uid != uid) {
        if (u) uinfo_free(u);
        return remote_lookup_failed(c, send, lang_get("Could not parse result"));
    }
    uinfo_setf2(u, f_is_cached, 0);
    uinfo* cached = remote_user_set(hid, uid, u, token);
    uinfo_free(u);
    use_user(c, cached, token);
    run_remote_user_command(c);
    if (!send) hsend(c, h_content);
    return 1;
}

void cmd_remote_user_lookup() {
    const int uid = form_find_int("uid");
    const uint64_t token = read_number(form_find("tok"));
    const int asker_hid = form_find_int("host_id");
    const int asker_uid = form_find_int("ask_uid");
    const int time_diff = 0; // the asker's time difference: 0 until user commands read it from the request
    loggedin* r = user_find_loggedin(host_id(), uid, token, nullptr);
    uinfo* u = r ? uinfo_find(host_id(), uid, 0) : nullptr;
    if (u) {
        loggedin_contacted_now(r);
        hprintf("1 %s\r\n", uinfo_to_file_for(u, asker_hid, asker_uid, 1, time_diff));
    } else {
        hprintf("0 %s\r\n", lang_get("User lookup failed (either invalid user, not loggedin, or invalid token)"));
    }
}

int cmd_remote_user_refetch_details() {
    chan* c = cmd_cur_chan();
    if (!c || !cur_inf || cur_hid == host_id()) return 0;
    c->waiting = 1;
    remote_user_lookup(c, cur_hid, cur_uid, c->token_num);
    return 1;
}

// ---- Tokens for administrators ----

const char* cmd_user_from_token(const char* token) {
    token_parts t = token_read(token ? token : "");
    if (t.hid != host_id() || !t.has_token || !user_check_token(t.hid, t.uid, t.token)) return "";
    const uinfo* u = uinfo_find(t.hid, t.uid, 0);
    return u ? uinfo_gets(u, field_user) : "";
}

void cmd_token_user() {
    if (!cmd_root_check()) return;
    char tok[token_text_max + 1];
    ncpy(tok, form_find("cmd_token_user"), token_text_max);
    const char* name = cmd_user_from_token(tok);
    if (*name) hprintf("1 %s\r\n", name);
    else hprint("0 Invalid Token\r\n");
}

// ---- Host commands from other servers ----

namespace {

// Taken after (or too close to) the time its sender stops waiting for the
// answer, a request would be done while the sender reports it undone: it is
// dropped. A time more than a day behind this server's clock is of a clock
// that cannot be compared with it, and is not obeyed.
bool host_request_too_late(int hid) {
    constexpr int64_t ANSWER_ROOM = 2, CLOCKS_APART = 86400;
    const char* field = form_find("give_up");
    const int64_t give_up = field[0] ? strtoll(field, nullptr, 10) : 0;
    const int64_t now = time_now();
    if (give_up <= 0 || now + ANSWER_ROOM < give_up) return false;
    if (now - give_up > CLOCKS_APART) {
        wmsg("Host %d gave a time to give up %lld seconds behind this server's clock - not obeyed\n", hid,
             static_cast<long long>(now - give_up));
        return false;
    }
    wmsg("Dropped host command %s from host %d: it came %lld seconds before its sender gives up\n",
         lib_script_fix(form_find("host_cmd")), hid, static_cast<long long>(give_up - now));
    hprint("0 The request came after its sender stopped waiting for the answer\r\n");
    return true;
}

} // namespace

void cmd_host(chan* c) {
    const int hid = form_find_int("host_id");
    imsg("Receiving cmd_host with host_id=%d\n", hid);
    char why[5000];
    if (!host_from_ip_ok(hid, c->socket, why)) {
        hprintf("0 %s\r\n", why);
        return;
    }
    imsg("Host checks out ok\n");
    if (host_request_too_late(hid)) return;
    cmd_host_word(c, hid);
}

void cmd_host_word(chan* c, int hid) {
    const char* word = form_find("host_cmd");
    if (!strcmp(word, "user_lookup")) {
        cmd_remote_user_lookup();
        return;
    }
    if (!strcmp(word, "umember_sub_set")) return cmd_remote_umember_sub_set();
    if (!strcmp(word, "ugroup_member_set")) return cmd_remote_ugroup_member_set();
    if (!strcmp(word, "user_list")) return cmd_remote_host_user_list();
    if (!strcmp(word, "get_uname")) return cmd_remote_host_get_uname();
    if (!strcmp(word, "get_certificate")) return cmd_remote_host_get_certificate();
    if (!strcmp(word, "send_message")) {
        cmd_remote_send_message(c, 0, "");
        return;
    }
    if (!strcmp(word, "remote_chat_msg_say")) return cmd_msg_chat_saying_remote(c);
    if (!strcmp(word, "remote_member_default2")) return cmd_remote_member_default(1);
    if (!strcmp(word, "remote_member_default")) return cmd_remote_member_default(0);
    if (!strcmp(word, "remote_member_default_ok")) return cmd_remote_member_default_ok();
    if (!strcmp(word, "remote_subscribe")) return cmd_remote_subscribe(0, hid);
    if (!strcmp(word, "remote_subscribe2")) return cmd_remote_subscribe(1, hid);
    if (!strcmp(word, "remote_subscribe_ok")) return cmd_remote_subscribe_ok(hid);
    // Chat and talk commands act for the authenticated host, never a form's host_id.
    if (!strcmp(word, "chat_leave")) return cmd_remote_chat_leave(c, hid);

    if (!strcmp(word, "chat_invite")) return cmd_remote_chat_invite(c, hid);

    if (!strcmp(word, "user_talk")) return cmd_remote_user_talk(c, hid);

    if (!strcmp(word, "talk_decline")) return cmd_remote_talk_decline(c, hid);

    if (!strcmp(word, "talk_leave")) return cmd_remote_talk_leave(c, hid);
    imsg("Invalid remote host command [%s]\n", lib_script_fix(word));
    hprintf("0 Invalid remote host command [%s]\r\n", lib_script_fix(word));
}

// ---- Query texts ----

const char* val_find(const char* query, const char* name) {
    static char bf[5000];
    ncpy(bf, query ? query : "", 4999);
    char* items[191];
    const int n = token_split(bf, items, "&", 191);
    for (int i = 0; i < n; i++) {
        char* eq = strchr(items[i], '=');
        if (!eq) continue;
        *eq = 0;
        if (strcmp(items[i], name)) continue;
        char* value = eq + 1;
        plustospace(value);
        unescape_url(value);
        return value;
    }
    return "";
}

int val_findi(const char* query, const char* name) { return atoi(val_find(query, name)); }
