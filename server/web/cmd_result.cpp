// Result pages, command links, the main frame, the answer to a request
// without a session, and the current-user accessors.
#include "cmd.h"
#include "cmd_login_page.h"

#include "cgilib.h"
#include "chan.h"
#include "cmd_once.h"
#include "common.h"
#include "emsg.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "lib_encode.h"
#include "mivra.h"
#include "safe.h"
#include "tpl.h"
#include "user.h"
#include "user_login.h"
#include "umsg.h"
#include "user_prefs.h"

#include <cstdarg>
#include <cstring>

namespace {

// One below the 5000-byte buffers used here, so the limit passed to nsprintf and nvsprintf never
// reaches past them. A buffer handed in by a caller needs the same size.
constexpr int TEXT_MAX = 4999; // formatted results and link arguments: at most 4998 characters

const char* program() { return mivra_iprogram(); }

// The main frame's choices of the request's form.
struct frame_choices {
    int hide_menu = 0, new_window = 0;
    char after_logout[200] = "", dot_top[50] = "", main_name[50] = "", check_main[150] = "";
};

// Read in one place so that main_frame and cmd_frame_choices_into put the same choices into a
// record. Each text is limited by the size of its field.
frame_choices form_frame_choices() {
    frame_choices f;
    f.hide_menu = form_value_specified("hide_menu_and_friends");
    f.new_window = form_value_specified("new_window");
    ncpy(f.after_logout, form_find("after_logout_page"), sizeof f.after_logout - 1);
    ncpy(f.dot_top, form_find("override_dot_top"), sizeof f.dot_top - 1);
    ncpy(f.main_name, form_find("override_main_name"), sizeof f.main_name - 1);
    ncpy(f.check_main, form_find("override_check_main_window"), sizeof f.check_main - 1);
    return f;
}

// Changes the record in memory only. Getting it to disk is left to the caller, as
// loggedin_set_frame does below.
void frame_into(loggedin* r, int hide_menu, int new_window, const char* after_logout_page, const char* dot_top,
                const char* main_name, const char* check_main_window) {
    r->hide_menu_and_friends = hide_menu;
    r->new_window = new_window;
    loggedin_frame_set(r, after_logout_page, dot_top, main_name, check_main_window);
}

// The main frame's choices, kept in the request user's logged-in record for
// the poll, the logout and the frame names of later pages, and written with
// the turn's sync: the record's write while it waits, 0 when stored (or no
// record), -1 when it could not be stored.
long loggedin_set_frame(chan*, int hide_menu, int new_window, const char* after_logout_page, const char* dot_top,
                        const char* main_name, const char* check_main_window) {
    loggedin* r = loggedin_user_find(cur_hid, cur_uid);
    // Without a record there is nothing to wait for, so 0 lets main_frame show the page at once.
    if (!r) return 0;
    frame_into(r, hide_menu, new_window, after_logout_page, dot_top, main_name, check_main_window);
    long write_no = 0;
    // The write number and the failure share one return value: main_frame holds its page above 0
    // and replaces it below 0.
    return loggedin_write_in_turn(r, &write_no) ? write_no : -1; // logs its own failure
}

// Has the shape cmd_hold_answer wants of its failure callback, and main_frame also calls it
// directly when the write could not even start. The arguments are not used.
int show_frame_store_failed(chan*, int, const char*) {
    cmd_ok_lang(0, "Failed to save.");
    return 1;
}

// Link prefix of host hid: the program path here, "" for an unknown host.
const char* host_prefix(int hid) {
    // The empty string for an unknown host is what tpl_set_cmd2 turns into its return value 0.
    if (hid == host_id()) return program();
    const char* p = cmd_page_src().host_prefix ? cmd_page_src().host_prefix(hid) : nullptr;
    return p ? p : "";
}

const char* host_name(int hid) {
    if (hid == host_id()) return mivra_domain();
    const char* n = cmd_page_src().host_name ? cmd_page_src().host_name(hid) : nullptr;
    return n ? n : "";
}

// bf must hold at least TEXT_MAX bytes. A null format gives an empty text, so link functions may
// be called without arguments and result functions without a message.
void vformat(char* bf, const char* fmt, va_list ap) {
    if (fmt) nvsprintf(bf, TEXT_MAX, fmt, ap);
    else bf[0] = 0;
}

// A login page registered in the page sources takes precedence over the built-in cached one.
void show_login(chan* c) {
    if (cmd_page_src().login_page) cmd_page_src().login_page(c);
    else cmd_login_cached(c);
}

// The result page of the message value set.
void show_result(int ok) {
    // The client's set renders these as the lines "result success" or
    // "result failure"; its failure page is never replaced by an override.
    if (is_halvex_client && !ok) return tpl_show("not_ok.htm");
    // A browser's page tells a refusal from an outcome by its look only.
    tpl_set_on("is_failure", !ok);
    tpl_show2("ok.htm");
}

} // namespace

// ---- Result pages ----

void cmd_ok2(int ok, const char* text) {
    if (!text) text = "";
    // An admin command gets one plain line and leaves here, before the one-time form value and the
    // templates are touched.
    if (is_admin_cmd) {
        // No template encodes it here; the text may echo the request.
        hprintf(ok ? "+OK %s\n" : "-ERROR %s\n", lib_script_fix(text));
        return;
    }
    imsg("cmd_ok(%d,%s)\n", ok, text);
    // Takes back what cmd_form_once_stored noted for this request. Otherwise hsend would keep this
    // failure page for the form's value, and sending the form again would only show the failure
    // again.
    if (!ok) cmd_form_once_failed();
    tpl_set("is_validated_message", "true");
    tpl_set_no_script("message", text);
    show_result(ok);
}

// english_fmt takes one %s, the place of the link. link_html goes into the page as it stands, so
// the caller must have encoded whatever it contains.
void cmd_ok_lang_link(int ok, const char* english_fmt, const char* link_html, const char* link_text) {
    char bf[5000];
    const char* fmt = lang_getf(english_fmt ? english_fmt : "%s");
    // These two get text lines and no markup, so the plain link_text fills the place of the link.
    if (is_admin_cmd || is_halvex_client) {
        nsprintf(bf, TEXT_MAX, fmt, link_text ? link_text : "");
        return cmd_ok2(ok, bf);
    }
    char page_fmt[5000];
    // The sentence is encoded before the link goes in; the other way round the link's own tags
    // would be encoded too. "A & B: %s" becomes "A &amp; B: %s" and then takes the link. This
    // relies on the encoding leaving %s alone.
    ncpy(page_fmt, lib_html_encode(fmt), sizeof page_fmt - 1);
    nsprintf(bf, TEXT_MAX, page_fmt, link_html ? link_html : "");
    imsg("cmd_ok(%d,%s)\n", ok, bf);
    tpl_set("is_validated_message", "true");
    // Set raw because the text is already encoded and the link must stay a link.
    tpl_set_raw("message", bf);
    show_result(ok);
}

void cmd_ok(int ok, const char* text) { cmd_ok2(ok, text); }

void cmd_ok_lang(int ok, const char* english) { cmd_ok2(ok, lang_get(english ? english : "")); }

void cmd_okf(int ok, const char* fmt, ...) {
    char bf[5000];
    va_list ap;
    va_start(ap, fmt);
    vformat(bf, fmt, ap);
    va_end(ap);
    cmd_ok2(ok, bf);
}

void cmd_ok_langf(int ok, const char* english_fmt, ...) {
    char bf[5000];
    va_list ap;
    va_start(ap, english_fmt);
    // The format is translated before it is filled in, so a translation must take the same
    // arguments in the same order as the English text.
    vformat(bf, english_fmt ? lang_getf(english_fmt) : nullptr, ap);
    va_end(ap);
    cmd_ok2(ok, bf);
}

void cmd_file_failed(const char* text) {
    if (is_halvex_client) {
        // hsend turns this flag into the header "X-Not-Found: true" and clears it, so it marks one
        // reply only. The flag does not alter the status line.
        is_failed_file_download = 1;
        cmd_ok2(0, text);
    } else {
        cmd_ok2(0, text);
    }
}

void cmd_ok_close(int ok, const char* fmt, ...) {
    char bf[5000];
    va_list ap;
    va_start(ap, fmt);
    vformat(bf, fmt, ap);
    va_end(ap);
    imsg("cmd_ok_close(%s)\n", bf);
    tpl_set_no_script("message", bf);
    tpl_set_no_script("title", bf);
    // Only here does ok choose the page; a browser gets okclose.htm for either outcome.
    if (is_halvex_client) tpl_show(ok ? "ok.htm" : "not_ok.htm");
    else tpl_show2("okclose.htm");
}

void cmd_close() { tpl_show2("close.htm"); }

void cmd_error(const char* fmt, ...) {
    char bf[5000];
    va_list ap;
    va_start(ap, fmt);
    vformat(bf, fmt, ap);
    va_end(ap);
    imsg("cmd_error(%s)\n", bf);
    tpl_set("message", bf);
    tpl_show("error.htm");
}

// On 0 the refusal is already in the reply buffer, so the caller should return without adding a
// page of its own.
int local_check() {
    if (cur_hid == host_id()) return 1;
    cmd_ok2(0, lang_stringf("You must be a %s user to do that", mivra_local_name()));
    return 0;
}

// ---- Command links ----

void tpl_set_cmd(const char* name, const char* word, const char* fmt, ...) {
    // The arguments are joined straight onto the command word, so fmt brings its own "&": word
    // "user_list" with "&hid=%d" and 3 ends in "cmd=user_list&hid=3".
    char args[5000];
    va_list ap;
    va_start(ap, fmt);
    vformat(args, fmt, ap);
    va_end(ap);
    // An admin link carries no session token; the other links carry that of the current user.
    if (is_admin_cmd) tpl_setf(name, "admin?cmd=%s%s", word, args);
    else tpl_setf(name, "%s?tok=%s&cmd=%s%s", program(), cur_token, word, args);
}

int tpl_set_cmd2(int hid, const char* name, const char* word, const char* fmt, ...) {
    char args[5000];
    va_list ap;
    va_start(ap, fmt);
    vformat(args, fmt, ap);
    va_end(ap);
    const char* prefix = host_prefix(hid);
    tpl_setf(name, "%s?tok=%s&cmd=%s%s", prefix, cur_token, word, args);
    // The value is set even for an unknown host, then starting with "?tok=". The 0 tells the
    // caller not to offer that link.
    return prefix[0] != 0;
}

void tpl_set_cmd_fname(const char* name, const char* fname, const char* word, const char* fmt, ...) {
    char args[5000];
    va_list ap;
    va_start(ap, fmt);
    vformat(args, fmt, ap);
    va_end(ap);
    // The file name stands as the last part of the path, before the query, which is where a
    // browser looks for the name of a download.
    tpl_setf(name, "%s/%s?tok=%s&cmd=%s%s", program(), lib_tidy_attach_name(fname ? fname : ""), cur_token, word,
             args);
}

// bf is the caller's, at least TEXT_MAX bytes, and is returned for use inside an expression. The
// limit covers the whole link, so prefix and token leave less room for the arguments.
char* cmd_ref(char* bf, const char* word, const char* fmt, ...) {
    char args[5000];
    va_list ap;
    va_start(ap, fmt);
    vformat(args, fmt, ap);
    va_end(ap);
    nsprintf(bf, TEXT_MAX, "%s?tok=%s&cmd=%s%s", program(), cur_token, word, args);
    return bf;
}

char* cmd_ref2(char* bf, int hid, const char* word, const char* fmt, ...) {
    char args[5000];
    va_list ap;
    va_start(ap, fmt);
    vformat(args, fmt, ap);
    va_end(ap);
    // For an unknown host the prefix is empty and the link starts with "?tok="; unlike
    // tpl_set_cmd2, nothing in the result says so.
    nsprintf(bf, TEXT_MAX, "%s?tok=%s&cmd=%s%s", host_prefix(hid), cur_token, word, args);
    return bf;
}

const char* user_href(int hid, int uid, const char* display) {
    if (!display) display = "";
    char enc[5000];
    // The display name is used twice and needs two encodings: this one for the query of the link,
    // and the HTML one for the visible text.
    ncpy(enc, ref_encode(display), sizeof enc - 1);
    return stringf("<a href=\"%s?tok=%s&cmd=user_list&hid=%d&uid=%d&display=%s\">%s</a>", program(),
                   cur_token, hid, uid, enc, lib_html_encode(display));
}

// ---- Page values and names ----

void cmd_tpl_reset() {
    // Set for every request of a user: each name's chain is found once.
    static tpl_fixed_name tok{"tok"}, gid{"gid"}, hid{"hid"};
    tpl_set_named(tok, cur_token);
    // gid and hid are what the request's form names, not the ids of the current user.
    tpl_set_named(gid, form_find("gid"));
    tpl_set_named(hid, form_find("hid"));
}

void cmd_tpl_host_set(int hid) {
    const char* data = "";
    if (hid != host_id() && cmd_page_src().host_data) data = cmd_page_src().host_data(hid);
    // Set in every case, so the own host or one without data overwrites a value left from another
    // host.
    tpl_set("host_data", data ? data : "");
}

const char* cmd_winname(const char* text) {
    // One buffer serves all calls: use or copy the result before the next one.
    static char name[5000];
    ncpy(name, text, 4998);
    // "_" stays: frame names hold it, and a name equal to one must still be told apart.
    for (char* p = name; *p; p++) {
        unsigned char ch = static_cast<unsigned char>(*p);
        bool keep = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_';
        // Works byte by byte: "a b-c" becomes "axbxc", and a two-byte UTF-8 letter becomes "xx".
        if (!keep) *p = 'x';
    }
    // The frame names of the web set.
    static const char* const frames[] = {"mivra", "main_frame", "main_frame2", "menu", "middle"};
    for (const char* f : frames)
        if (!strcmp(name, f)) {
            // "menu" becomes "menu_", so a window opened under this name does not land in the
            // frame called "menu".
            nstrcat(name, "_", sizeof name - 1);
            break;
        }
    return name;
}

namespace {

// The main frame page; store: its choices are written to the record here,
// and the page waits until they are on disk.
void main_frame(bool store) {
    const cmd_page_sources& src = cmd_page_src();
    // When this is not 0, check_show_groups_done must be called on every way out; both the failure
    // exit and the normal end below do so.
    int groups = form_value_specified("show_groups") && src.check_show_groups ? src.check_show_groups() : 0;
    tpl_set("my_display", cur_display ? cur_display : "");
    tpl_set_int("my_hid", cur_hid);
    tpl_set_int("my_uid", cur_uid);
    tpl_setf("popup_ref", "%s?cmd=r_popup_sub&tok=%s", program(), cur_token);
    tpl_setf("update_ref", "%s?cmd=cmd_update&tok=%s", program(), cur_token);
    tpl_setf("friends_ref", "%s?cmd=cmd_friends&tok=%s", program(), cur_token);
    auto pref = [&](const char* name) {
        if (src.user_pref_true) return src.user_pref_true(cur_uid, name) != 0;
        return !strcmp(user_get_pref_value(name), "true");
    };
    // Only a user of this host can get the reconnect setting.
    if (cur_hid == host_id() && pref("try_reconnect")) tpl_set("pref_try_reconnect", "true");
    if (query_num() == 0) tpl_set("page_no_cache", "true");
    tpl_reset("after_login_page");
    int hide = form_value_specified("hide_menu_and_friends");
    // Either preference is enough for the second frame, but the request's hide_menu_and_friends
    // overrules both.
    if ((pref("show_menu") || pref("show_friends_frame")) && !hide) tpl_set("show_main2", "true");
    chan* c = cur_chan;
    // Taken before the record is written, so that the mark given to cmd_hold_answer lies ahead of
    // this request's own write.
    const long mark = umsg_append_mark();
    // Stays 0 when nothing is to be stored, and the page then leaves without waiting.
    long write_no = 0;
    if (store && c && c->uinfo) {
        const frame_choices f = form_frame_choices();
        write_no = (src.loggedin_set_frame ? src.loggedin_set_frame : loggedin_set_frame)(
            c, f.hide_menu, f.new_window, f.after_logout, f.dot_top, f.main_name, f.check_main);
    }
    // The write could not be started: the failure is answered in place of the frame page, which
    // has not been rendered yet.
    if (write_no < 0) {
        if (groups && src.check_show_groups_done) src.check_show_groups_done();
        show_frame_store_failed(c, 0, "");
        return;
    }
    tpl_reset("window_title");
    tpl_show2("main_frame.htm");
    if (groups && src.check_show_groups_done) src.check_show_groups_done();
    if (write_no > 0) {
        // Runs after this function has returned, hence the copy of write_no. Both this write's own
        // outcome and the ok passed in must be good for the page to go out.
        auto stored = [write_no](int ok) { return loggedin_write_outcome(write_no) == 1 && ok; };
        // The page is already rendered by now; it is held, and show_frame_store_failed answers
        // instead if the write fails.
        cmd_hold_answer(c, mark, stored, show_frame_store_failed);
    }
}

} // namespace

void cmd_main_frame() { main_frame(true); }

void cmd_main_frame_page() { main_frame(false); }

// For a caller that writes the record itself: no write number comes back, so there is nothing here
// to wait on.
void cmd_frame_choices_into(loggedin* r) {
    if (!r) return;
    const frame_choices f = form_frame_choices();
    frame_into(r, f.hide_menu, f.new_window, f.after_logout, f.dot_top, f.main_name, f.check_main);
}

void cmd_request_error(chan* c) {
    int n = query_num();
    if (form_value_specified("cmd_logout")) return show_login(c);
    const char* path = c && c->head ? c->head->path : "";
    // A request without any values gets the login page if its path is empty too, or for any path
    // when the setting allows it.
    if (n == 0 && (ini_true(INI_show_login_on_empty_request) || !path[0])) return show_login(c);
    int lang = form_value_specified("lang"), tpl = form_value_specified("template");
    // Choosing only a language, only a template, or just these two still counts as asking for the
    // login page. "lang" beside some other value does not, and goes on to the error.
    if ((n == 1 && (lang || tpl)) || (n == 2 && lang && tpl)) return show_login(c);
    if (is_halvex_client) return cmd_ok2(0, lang_get("Invalid Request"));
    cmd_tpl_standard_set();
    // Must be set before tpl_show, since the rows of the page are produced by the callback while
    // the template is rendered.
    tpl_set_callback(cmd_request_error_cb);
    tpl_show("request_error.htm");
}

void cmd_request_error_cb(const char*) {
    chan* c = cur_chan;
    if (!c || !c->head) return;
    tpl_set("name", "Request File");
    tpl_set("value", c->head->path);
    // Shows one row from the name and value just set, so the requested path comes ahead of the
    // form's fields.
    tpl_show_cb();
    cgi_show(); // secret fields are listed masked
}

// ---- Current user ----

char* cmd_cur_user(char* bf) {
    char full[5000] = "";
    const cmd_page_sources& src = cmd_page_src();
    // Fallback when no full name is to be had: uid 12 on a host named "h" gives "12-h". With hid 3
    // and display name "X" the result is then "X (12-h 3:12)".
    if (!src.user_full_name || !src.user_full_name(cur_hid, cur_uid, full))
        nsprintf(full, sizeof full - 1, "%d-%s", cur_uid, host_name(cur_hid));
    nsprintf(bf, TEXT_MAX, "%s (%s %d:%d)", cur_display ? cur_display : "", full, cur_hid, cur_uid);
    return bf;
}

char* cmd_cur_full_user_name(char* bf) {
    // Emptied first, so the caller gets a valid empty text when there is no current record or no
    // source for the name.
    bf[0] = 0;
    const cmd_page_sources& src = cmd_page_src();
    if (cur_inf && src.inf_full_name) src.inf_full_name(cur_inf, bf);
    return bf;
}

void cmd_set_cur_user(int hid, int uid, const char* display) {
    // Callers pass temporary text; the context keeps its own copy.
    static char copy[5000];
    ncpy(copy, display, sizeof copy - 1);
    // Only the ids and the name change; cur_inf still points to the earlier record until it is
    // reloaded or cleared.
    cur_hid = hid;
    cur_uid = uid;
    cur_display = copy;
}

int cmd_cur_uid() { return cur_uid; }
int cmd_cur_hid() { return cur_hid; }
uinfo* cmd_cur_inf() { return cur_inf; }

// Goes by the loaded record and not by cur_uid: 0 when none is loaded or when its user belongs to
// another host.
int cmd_cur_local_uid() { return cur_inf && uinfo_hid(cur_inf) == host_id() ? uinfo_uid(cur_inf) : 0; }

// Drops the pointer only; the record is not freed, and cur_hid and cur_uid keep their values.
void cmd_clear_cur_inf() { cur_inf = nullptr; }
