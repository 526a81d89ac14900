// Request entry, routing, the request driver and the request context.
#include "cmd.h"
#include "cmd_client.h"

#include "advert.h"
#include "cgilib.h"
#include "chan.h"
#include "cmd_admin.h"
#include "cmd_chat.h"
#include "cmd_group.h"
#include "cmd_login.h"
#include "cmd_login_page.h"
#include "cmd_main.h"
#include "cmd_once.h"
#include "cmd_session.h"
#include "cmd_talk.h"
#include "cmd_user.h"
#include "common.h"
#include "dfile.h"
#include "dlib.h"
#include "dmalloc.h"
#include "emsg.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "lib_encode.h"
#include "lib_time.h"
#include "mivra.h"
#include "pair.h"
#include "safe.h"
#include "slave_link.h"
#include "timer.h"
#include "tpl.h"
#include "user.h"
#include "winclient.h"

#include <charconv>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

int is_admin_cmd = 0;
int is_halvex_client = 0;
int halvex_client_version = 0;

chan* cur_chan = nullptr;
namespace {
chan* request_chan = nullptr; // the web request in hand, from its decoding to its end
}
int cur_hid = 0;
int cur_uid = 0;
uinfo* cur_inf = nullptr;
const char* cur_display = nullptr;
int cur_local = 0;
char cur_token[5000];
char cur_short_token[5000];
int isroot = 0;
int isroot2 = 0;

namespace {

pair* cookies = nullptr;
std::set<std::string> session_cookies; // the reply's cookies that end with the browser

// Request counts since the last status report.
struct request_counts {
    int num_requests;
    int num_nntp_requests;
    int num_smtp_requests;
    int num_win_requests;
    int num_cgi_requests;
    int num_other_requests;
    int win_request_counts[10000];
    int64_t tot_request_us;
};
request_counts counts;
stopwatch request_start;

// Fields of the user record read here.
constexpr int field_language = 27;     // text
constexpr int field_template_set = 9;  // integer
constexpr int field_time_diff = 13;    // integer

// Most paths differ from a prefix, and most command words from a word, in
// their first character: looked at in place.
inline bool begins(const char* text, const char* prefix) {
    return text[0] == prefix[0] && !strncmp(text, prefix, strlen(prefix));
}
inline bool is_word(const char* text, const char* word) { return text[0] == word[0] && !strcmp(text, word); }

const char* path_of(const chan* c) { return c->head ? c->head->path : ""; }

// A cookie of the current request, copied (out: 5000 bytes) before the temporary ring moves on.
char* request_cookie(const char* name, char* out) {
    const char* header = cur_chan && cur_chan->head ? cur_chan->head->cookie : "";
    return ncpy(out, cookie_find(header, name), 4999);
}

int version_of(const char* text) { return text && *text ? lib_version_to_int(text) : 0; }

// The version integers clients are checked against, from the settings in force.
struct versions {
    int this_server;
    int client_required;
    int remote_client_required;
};
versions current_versions() {
    versions v;
    v.this_server = lib_version_to_int(mivra_program_version());
    v.client_required = ini_def(INI_win_version_required) ? lib_version_to_int(ini_get(INI_win_version_required))
                                                          : lib_version_to_int(mivra_win_program_version_required_local());
    v.remote_client_required = lib_version_to_int(mivra_win_program_version_required_any_user());
    return v;
}

int pre_lang_winclient_version() {
    static int v = lib_version_to_int("1.2b");
    return v;
}

// End of a request the driver handled: request values, template values, context.
void finish_request() {
    form_and_query_clear();
    tpl_clear();
    cmd_free();
}

void send_reply(chan* c) {
    if (c->waiting) {
        imsg("Waiting for another channel process to complete before continuing\n");
        return;
    }
    dmsg("Responding to normal request\n");
    hsend(c, h_content);
}

// Refuses desktop clients whose version does not fit; 1 when the request was answered.
int version_gate(chan* c) {
    versions v = current_versions();
    const char* tok = form_find("tok");
    bool remote = *tok && atoi(tok) != host_id();
    int required = remote ? v.remote_client_required : v.client_required;
    dmsg(remote ? "remote_user needs version %d\n" : "local_user needs version %d\n", required);
    dmsg("r2=%d\n", c->server_version_required);
    if (c->client_version < required) {
        imsg("Connection attempt with %s version %d (%s)\n", mivra_win_program_name(), c->client_version,
             lib_int_to_version(c->client_version));
        const char* name = winclient_latest_short_name2();
        dmsg("win_file=[%s]\n", name);
        if (*name) {
            tpl_set("new_version_file_name", name);
            tpl_setf("new_version_ref", "/files/%s", name);
            tpl_set("new_version_ver", lib_int_to_version(winclient_latest_version()));
            // The client checks the download against it before running it.
            tpl_set("new_version_sha256", winclient_latest_sha256());
        }
        char text[5000];
        nsprintf(text, 4999, lang_getf("You need %s Version %s or later"), mivra_win_program_name(),
                 lib_int_to_version(required));
        cmd_ok_langf(0, "%s", text);
        return 1;
    }
    int wanted = remote ? c->remote_server_version_required : c->server_version_required;
    dmsg("r2=%d\n", v.this_server);
    if (wanted > v.this_server) {
        imsg("%s Connection attempt requiring version %d (%s)\n", mivra_win_program_name(), wanted,
             lib_int_to_version(wanted));
        char text[5000];
        nsprintf(text, 4999, lang_getf("This %s server (version %s) is too old to handle your version (%s) of %s"),
                 mivra_program_name(), mivra_program_version(), lib_int_to_version(c->client_version),
                 mivra_win_program_name());
        cmd_ok_langf(0, "%s", text);
        return 1;
    }
    return 0;
}

// A caller who is not logged in, after the chains and the session checks.
void not_logged_in(chan* c, const char* word) {
    const char* path = path_of(c);
    if (begins(path, "pages/")) {
        cmd_web_pages(c, path + 6);
    } else if (begins(path, "tpl/")) {
        cmd_web_pages_tpl(c, path + 4);
    } else if (begins(path, "blank.htm")) {
        hprint("<html></html>");
    } else if (!process_no_or_any_user_commands(c)) {
        const char* tok = form_find("tok");
        const bool logout = form_value_specified("cmd_logout") || !strcmp(word, "cmd_logout");
        if (logout && is_halvex_client) {
            // The session is gone already: the client's logout has what it asked for, in lines it reads.
            cmd_ok_lang(1, "You are logged out");
        } else if (!*tok || logout) {
            cmd_request_error(c);
        } else {
            tpl_set("tok", tok);
            if (bad_hid > 0 && loggedin_user_find(bad_hid, bad_uid)) tpl_set("bad_token", "true");
            // Browsers get the login page with the relogin notices; the desktop client its reply lines.
            if (is_halvex_client) tpl_show2("relogin.htm");
            else cmd_relogin(c);
        }
    }
}

} // namespace

// ---- Entry and routing ----

void cmd_browser_state() {
    is_halvex_client = 0;
    halvex_client_version = 0;
    file_set_halvex_client(0);
}

void cmd_web(chan* c) {
    cmd_browser_state();
    cur_chan = c;
    ncpy(h_content, "text/html", 4999);
    if (c->head && c->head->path[0] == '/') {
        dmsg("***** reducing ref_file\n");
        char p[200];
        ncpy(p, c->head->path + 1, 199);
        ncpy(c->head->path, p, 199);
    }
    const char* path = path_of(c);
    dmsg("web_ref_file (%s)\n", path);
    counts.num_requests++;
    stopwatch w;
    lib_timer_start(&w);
    cmd_clear_and_decode(c);

    bool driver = false;
    // Browsers ask for the site icon at the root whatever the pages say: it is
    // an image of the img folder, not a command.
    if (c->head && !strcmp(path, "favicon.ico")) ncpy(c->head->path, "img/favicon.ico", 199);
    if (begins(path, "admin")) {
        cmd_web_admin(c);
    } else if (begins(path, "cgi/")) {
        driver = true;
    } else if (begins(path, "tplsource/") || begins(path, "img/")) {
        cmd_web_tpl(c);
    } else if (begins(path, "ads/")) {
        cmd_ad_file(c);
    } else if (begins(path, "sounds/") || begins(path, "include/") || begins(path, "js/") || begins(path, "css/")) {
        cmd_web_tpl(c);
    } else if (begins(path, "help/")) {
        cmd_help(c);
    } else if (begins(path, "files/")) {
        cmd_web_tpl(c);
    } else {
        driver = true;
    }
    if (driver) {
        cmd_web_cgi(c);
    } else {
        cmd_count_other_request();
        // These handlers send their own reply; the request state ends with them.
        if (!c->waiting) finish_request();
        // Parked, its pass is over all the same: what is saved until it
        // resumes (a timer, another session) is no request's own.
        else request_chan = nullptr;
    }
    int64_t us = lib_timer_end(&w);
    // Kept as a number: its commas are written only if the line is shown.
    dmsg("Request took %'lld micro-seconds\n", static_cast<long long>(us));
    counts.tot_request_us += us;
}

void cmd_clear_and_decode(chan* c) {
    cur_chan = c;
    request_chan = c;
    hclear();
    const head* h = c->head;
    query_decode(h ? h->query : nullptr);
    form_decode(h ? h->content_type : "", c->body, c->body && h ? h->content_length : 0);
    is_admin_cmd = 0;
    if (h && begins(h->path, "admin") && cmd_web_admin_check(c, 1)) {
        is_admin_cmd = 1;
        cur_hid = host_id();
        cur_uid = -3;
        c->is_halvex_client = 0;
        cur_display = lang_get("Administrator");
    }
    c->update_request = cmd_is_update_request();
    c->is_halvex_client = form_def("v1") || form_def("halvex_client_version");
    if (!c->update_request) {
        const char* page = form_find("tpl_page");
        if (*page) tpl_set_override(page);
        else tpl_clear_override();
    }
    cmd_lang_check();
}

int cmd_is_update_request() {
    static const char* const words[] = {"r_popup_sub", "cmd_update_data", "cmd_talk_refresh",
                                        "cmd_chat_refresh", "listen_check",    "s_info"};
    const char* w = form_find("cmd");
    for (const char* p : words)
        if (is_word(w, p)) return 1;
    return 0;
}

void cmd_client_identify(chan* c) {
    c->is_halvex_client = 0;
    if (form_def("fake_client")) {
        c->is_halvex_client = 1;
        c->client_version = current_versions().client_required;
    }
    const char* v1 = form_find("v1");
    if (!*v1) v1 = form_find("halvex_client_version");
    if (*v1) {
        c->is_halvex_client = 1;
        c->client_version = !strcmp(v1, "101") || !strcmp(v1, "102") ? 102 : lib_version_to_int(v1);
        const char* v2 = form_find("v2");
        if (!*v2) v2 = form_find("server_version_required");
        c->server_version_required = version_of(v2);
        const char* v3 = form_find("v3");
        if (!*v3) v3 = form_find("remote_server_version_required");
        c->remote_server_version_required = version_of(v3);
        if (c->client_version <= pre_lang_winclient_version()) lang_set_english(1);
        if (!c->update_request && form_def("system_info") && c->head)
            c->head->os = web_parse_client_platform(form_find("system_info"));
    }
    if (!strcmp(form_find("halvex_listen"), "true")) c->client_listens = 1;
    is_halvex_client = c->is_halvex_client;
    halvex_client_version = c->client_version;
    file_set_halvex_client(c->is_halvex_client);
    file_set_is_help(0);
}

void set_global_vars(chan* c) {
    if (!c->update_request) cmd_tpl_caller_vars_set(c);
    cmd_client_identify(c);
}

void cmd_web_cgi(chan* c) {
    form_show();
    ncpy(h_content, c->is_halvex_client ? "text" : "text/html", 4999);
    set_global_vars(c);
    if (c->is_halvex_client) {
        cmd_count_win_request(c->client_version);
        ncpy(h_content, "text", 4999);
    } else {
        cmd_count_web_cgi_request();
    }
    if (c->is_halvex_client && version_gate(c)) {
        send_reply(c);
        finish_request();
        return;
    }
    char word[5000];
    ncpy(word, form_find("cmd"), 4999);
    mivra_set_cmd(word);
    dmsg("Incoming Command (%s)\n", word);

    // The listen check of the client's update channel is answered before any
    // session check; a slave server's login at this master answers on its own.
    // A storing form's second arrival is answered by its first answer.
    bool finish_only = false; // the handler answers on its own
    if (!c->update_request && cmd_form_once_repeat(c)) {
    } else if (is_word(word, "listen_check")) {
        cmd_listen_check(c);
    } else if (!c->update_request && is_word(word, "tomaster_login_request")) {
        tomaster_login_request(c);
        finish_only = true;
    } else if (!c->update_request && is_word(word, "tomaster_login_now")) {
        tomaster_login_now(c);
        finish_only = true;
    } else if (!c->update_request && process_no_user_commands(c, word)) {
    } else if (int r = cmd_remote_isloggedin(c)) {
        imsg("cmd_remote_isloggedin returned %d\n", r);
        if (r == 2) finish_only = true;
        else if (cmd_session_guard(c, word, 1)) {
        } else if (!process_any_user_commands(c, word) && !process_no_or_any_user_commands(c)) process_no_cmd(c);
    } else {
        imsg("cmd_remote_isloggedin returned %d\n", r);
        int li = cmd_isloggedin(c);
        if (li == 1) {
            // The polling words are answered by exact comparison before any
            // chain (listen_check already was), then cmd_sub_data.
            const char* path = path_of(c);
            if (cmd_session_guard(c, word)) {
            } else if (!strcmp(word, "cmd_talk_refresh")) {
                cmd_talk_refresh(c);
            } else if (!strcmp(word, "cmd_chat_refresh")) {
                cmd_chat_refresh(c);
            } else if (!strcmp(word, "r_popup_sub")) {
                r_popup_sub(c);
            } else if (!strcmp(word, "cmd_update_data")) {
                cmd_update_data(c);
            } else if (!strcmp(word, "s_info")) {
                cmd_s_info(c, 1, 0);
            } else if (iseither(word, "cmd_sub_data")) {
                cmd_sub_data(c, 0);
            } else if (process_any_user_commands(c, word) || process_local_user_commands(c, word) ||
                process_no_or_any_user_commands(c)) {
            } else if (begins(path, "pages/")) {
                cmd_web_pages(c, path + 6);
            } else if (begins(path, "tpl/")) {
                cmd_web_pages_tpl(c, path + 4);
            } else {
                process_no_cmd(c);
            }
        } else {
            tmsg("cmd_isloggedin returned %d\n", li);
            if (li == 2 || c->waiting || cmd_check_cookie_login(c)) {
            } else {
                not_logged_in(c, word);
            }
        }
    }
    if (!finish_only) send_reply(c);
    // Also for a parked request: its resumption decodes the request again.
    finish_request();
}

void cmd_hprint_success() { hprint("result success\r\n"); }

void cmd_ping(chan* c) {
    imsg("cmd_ping(%d)\n", c ? c->id : 0);
    cmd_ok_lang(1, "OK");
}

void test_push(int) {}

void cmd_begin_request(int kind) {
    lib_timer_start(&request_start);
    counts.num_requests++;
    if (kind == 0) counts.num_nntp_requests++;
    else if (kind == 1) counts.num_smtp_requests++;
}

void cmd_end_request(const char* name) {
    mivra_set_cmd(name);
    int64_t us = lib_timer_end(&request_start);
    tmsg("%s Request took %'lld micro-seconds\n", name, static_cast<long long>(us));
    counts.tot_request_us += us;
}

void cmd_count_win_request(int version) {
    counts.num_win_requests++;
    if (version >= 0 && version < 10000) counts.win_request_counts[version]++;
}

void cmd_count_web_cgi_request() { counts.num_cgi_requests++; }

void cmd_count_other_request() { counts.num_other_requests++; }

void cmd_status_log(printf_fn pr) {
    const request_counts& k = counts;
    int avg = k.num_requests ? static_cast<int>(static_cast<double>(k.tot_request_us) / k.num_requests) : 0;
    pr("Handled %s requests. Average handling time is %s micro-seconds\n", lib_comma(k.num_requests), lib_comma(avg));
    if (k.num_requests > 0)
        pr("Of these were %s NNTP, %s SMTP, %s desktop-client, %s web and %s other reqeusts\n",
           lib_comma(k.num_nntp_requests), lib_comma(k.num_smtp_requests), lib_comma(k.num_win_requests),
           lib_comma(k.num_cgi_requests), lib_comma(k.num_other_requests));
    if (k.num_win_requests > 0) {
        char line[5000];
        ncpy(line, "Desktop-Client requests by version:", 4999);
        bool first = true;
        for (int v = 0; v < 10000; v++) {
            if (k.win_request_counts[v] <= 0) continue;
            nstrcat(line, stringf("%s %s : %s", first ? "" : ",", lib_int_to_version(v), lib_comma(k.win_request_counts[v])),
                    4999);
            first = false;
        }
        pr("%s\n", line);
    }
    cmd_status_clear();
}

void cmd_status_clear() { memset(&counts, 0, sizeof counts); }

void cmd_ini_loaded() {}

// ---- Request context ----

chan* cmd_cur_chan() { return cur_chan; }

chan* cmd_request_chan() { return request_chan; }

void cmd_set_cur_uid(int uid) { cur_uid = uid; }

void cmd_set_chan_user(chan* c, uinfo* u, uint64_t token_num) {
    // The token number is a secret: only whether there is one is logged.
    imsg("cmd_set_chan_user(%d,%d:%d:%s,%s)\n", c->id, uinfo_hid(u), uinfo_uid(u), uinfo_display(u),
         token_num ? "session" : "none");
    cur_chan = c;
    c->uinfo = u;
    c->token_num = token_num;
}

namespace {

// The user part of the context; the web request in hand stays the same.
void user_context_clear() {
    cur_display = nullptr;
    cur_inf = nullptr;
    cur_hid = 0;
    cur_local = 0;
    cur_uid = 0;
    cur_token[0] = 0;
    cur_short_token[0] = 0;
    isroot = 0;
    // The administrator flag is the request's user's too: kept, it let the
    // next request, with no session, pass the administrator check.
    isroot2 = 0;
    cmd_help_free();
    lang_set_default();
    lang_set_english(0);
    lib_set_time_offset(0);
}

} // namespace

void cmd_set_cur_chan(chan* c) {
    // Still the same request: what it saves from here on holds back its own
    // connection only, not every answer.
    user_context_clear();
    if (!c || !c->uinfo) return;
    cur_chan = c;
    uinfo* u = static_cast<uinfo*>(c->uinfo);
    cmd_set_cur_inf(u);
    cur_display = uinfo_display(u);
    cur_hid = uinfo_hid(u);
    cur_uid = uinfo_uid(u);
    cur_local = cur_hid == host_id();
    cmd_make_toks(cur_hid, cur_uid, c->token_num);
    if (uinfo_isroot(u)) {
        isroot2 = 1;
        // The caller's address text the connection keeps: asked of the socket, it cost two calls a request.
        const char* admin_from = ini_get(INI_admin_from);
        if (c->socket != CHAN_NO_SOCKET && admin_from[0] && lib_match(admin_from, chan_remote_ip(c))) isroot = 1;
    }
    cmd_user_check_input_vars();
}

void cmd_set_cur_inf(uinfo* u) {
    char lang_cookie[5000], tpl_cookie[5000];
    request_cookie("LANG", lang_cookie);
    request_cookie("TEMPLATE", tpl_cookie);
    cur_inf = u;
    if (!u) {
        cmd_lang_check();
        return;
    }
    bool browser = cur_chan && !cur_chan->is_halvex_client && !cur_chan->update_request;
    lang_set(uinfo_gets(u, field_language));
    // The cookie carries the language chosen, never the stored text as it came.
    if (browser && strcmp(lang_current(), lang_cookie)) cmd_set_cookie("LANG", lang_current());
    lang_set_tpl_name(lang_get_tpl_name_num(uinfo_geti(u, field_template_set)));
    if (browser && strcmp(lang_get_tpl_name(), tpl_cookie)) cmd_set_cookie("TEMPLATE", lang_get_tpl_name());
    lib_set_time_offset(uinfo_geti(u, field_time_diff));
}

void cmd_make_toks(int hid, int uid, uint64_t token_num) {
    // Made for every logged-in request: the numbers are written in place.
    char t[96];
    char* p = t;
    char* const end = t + sizeof t - 1; // room for the closing 0 whatever was written
    auto put = [&](auto n, bool sep) {
        if (sep && p < end) *p++ = '_';
        const auto r = std::to_chars(p, end, n);
        if (r.ec == std::errc()) p = r.ptr;
    };
    put(hid, false);
    put(uid, true);
    put(static_cast<unsigned long long>(token_num), true);
    *p = 0;
    if (token_num) memcpy(cur_short_token, t, static_cast<size_t>(p - t) + 1);
    else cur_short_token[0] = 0;
    if (!is_halvex_client) put(static_cast<long long>(time_now()), true);
    *p = 0;
    memcpy(cur_token, t, static_cast<size_t>(p - t) + 1);
}

void cmd_free() {
    dmsg("cmd_free()\n");
    request_chan = nullptr;
    user_context_clear();
}

void cmd_lang_check() {
    if (cur_chan && cur_chan->update_request) return;
    char lang_cookie[5000];
    request_cookie("LANG", lang_cookie);
    const char* form = form_find("lang");
    dmsg("cookie=[%s] form=[%s]\n", lang_cookie, form);
    if (*form) {
        lang_set(form);
        // The cookie names the language selected: a raw form value would be echoed into a header.
        if (!(cur_chan && cur_chan->is_halvex_client) && strcmp(lang_cookie, lang_current()))
            cmd_set_cookie("LANG", lang_current());
    } else if (*lang_cookie) {
        lang_set(lang_cookie);
    } else {
        lang_set_default();
    }
    cmd_template_check();
}

void cmd_template_check() {
    if (cur_chan && (cur_chan->update_request || cur_chan->is_halvex_client)) return;
    char tpl_cookie[5000];
    request_cookie("TEMPLATE", tpl_cookie);
    const char* form = form_find("template");
    dmsg("cookie=[%s] form=[%s]\n", tpl_cookie, form);
    if (*form) {
        lang_set_tpl_name(form);
        if (strcmp(tpl_cookie, lang_get_tpl_name())) cmd_set_cookie("TEMPLATE", lang_get_tpl_name());
    } else if (*tpl_cookie) {
        lang_set_tpl_name(tpl_cookie);
    } else {
        lang_set_tpl_name("");
    }
}

void cmd_set_cookie(const char* name, const char* value) { cmd_set_cookie_attr(name, value, nullptr); }

void cmd_set_cookie_attr(const char* name, const char* value, const char* attrs) {
    // Session and saved-login cookies are secrets: only the name is logged.
    dmsg("cmd_set_cookie(%s)\n", name);
    if (!attrs) attrs = "";
    pair_set(&cookies, name, value);
    for (pair* p = cookies; p; p = p->next)
        if (!strcmp(p->name, name)) {
            if (strcmp(p->extra ? p->extra : "", attrs)) {
                if (p->extra) d_free(p->extra);
                p->extra = *attrs ? d_strdup(attrs) : nullptr;
            }
            break;
        }
}

void cmd_set_session_cookie_attr(const char* name, const char* value, const char* attrs) {
    cmd_set_cookie_attr(name, value, attrs);
    session_cookies.insert(name);
}

int cmd_cookie_ends_with_browser(const char* name) { return name && session_cookies.count(name) ? 1 : 0; }

void cmd_clear_cookies() {
    pair_free(cookies);
    cookies = nullptr;
    session_cookies.clear();
}

const pair* cmd_cookies() { return cookies; }

int cmd_require_cookies() { return ini_true(INI_require_cookies); }

