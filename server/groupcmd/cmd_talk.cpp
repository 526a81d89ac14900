#include "cmd_talk.h"

#include "chan.h"
#include "cmd.h"
#include "cmd_chat.h"
#include "cmd_login.h"
#include "cmd_login_page.h"
#include "cmd_main.h"
#include "cmd_msg_pages.h"
#include "cmd_session.h"
#include "cmd_wait.h"
#include "cgilib.h"
#include "common.h"
#include "dlib.h"
#include "dmalloc.h"
#include "emsg.h"
#include "friends.h"
#include "host_cmd.h"
#include "hosts.h"
#include "lang.h"
#include "lib.h"
#include "lib_encode.h"
#include "lib_time.h"
#include "sendmsg.h"
#include "talk.h"
#include "timer.h"
#include "tpl.h"
#include "ugroup.h"
#include "ugroup_filter.h"
#include "uinfo.h"
#include "user.h"
#include "user_login.h"
#include "user_prefs.h"
#include "user_request.h"
#include "user_rights.h"
#include "user_state.h"

#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

namespace {

constexpr int TEXT_BF = 5000;
constexpr int LINE_MAX = 999;          // a said line
constexpr int OTHER_FIRST_MAX = 4000;  // the other party's first message
constexpr int NAME_FILL_LIMIT = 900;   // longer display names are not put into it
constexpr int PICK_MAX = 1000;         // candidates looked at for a user-group talk

// The last member picked for a user-group talk: one for all groups, so
// successive requests go round the members that are there.
int last_pick = 0;

const char* or_empty(const char* text) { return text ? text : ""; }

// Every "-NAME-" of text replaced by name, at most TEXT_BF - 1 characters.
std::string fill_name(const char* text, const char* name) {
    std::string out = text;
    const std::string word = "-NAME-";
    for (size_t at = 0; (at = out.find(word, at)) != std::string::npos; at += strlen(name))
        out.replace(at, word.size(), name);
    if (out.size() > TEXT_BF - 1) out.resize(TEXT_BF - 1);
    return out;
}

// The success page for browsers with server-made HTML as its message.
void ok_html(const char* html) {
    tpl_set("is_validated_message", "true");
    tpl_set_raw("message", html);
    tpl_show2("ok.htm");
}

int hides_menu() {
    const loggedin* r = loggedin_user_find(cur_hid, cur_uid);
    return r && r->hide_menu_and_friends;
}

void set_refresh_ref(int tid) {
    tpl_set_cmd("refresh_ref", "cmd_talk_refresh", "&talk_from_him=%d&hid=%d&tid=%d", 0, host_id(), tid);
}

void set_leave_ref(int tid) {
    tpl_setf("leave_talk_ref", "%s?tok=%s&cmd=cmd_talk_leave&hid=%d&tid=%d", hosts_get(cur_hid), cur_token,
             host_id(), tid);
}

// The frameset of a started talk.
void show_frame(int tid, int other_hid, int other_uid, const char* display) {
    cmd_tpl_reset();
    tpl_set_int("tid", tid);
    tpl_set_int("hid", cur_hid);
    tpl_set_int("user_uid", other_uid);
    tpl_set_int("user_hid", other_hid);
    tpl_set("display", display);
    set_refresh_ref(tid);
    for (const char* name : {"title_message", "leave_message", "heading_message", "alt_message"}) tpl_reset(name);
    tpl_show2("t_frame.htm");
}

// A preference from a talk page: only a user of this server has one here.
void store_show_typing(const char* value) {
    if (cur_local && cur_uid > 0) user_value_set(cur_uid, "talk_show_typing", value);
}

// The lines of one side from line number start on; the next number.
int show_lines(int tid, int own, int start) {
    int n = start < 0 ? 0 : start;
    for (const char* line; (line = talk_get_line(tid, cur_hid, cur_uid, own, &n)) != nullptr; n++) {
        tpl_set_int("line_num", n);
        tpl_set("line", line);
        tpl_show_cb();
    }
    return n;
}

// A failed start frees the talk it made: nobody can reach it any more.
void start_failed(chan* c, int tid, const char* text) {
    if (tid > 0) talk_find_and_free(tid);
    cmd_talk_request_failed(c, text);
}

int user_talk_remote_cb(int ok, int tag, int, const char* saved, const char* answer) {
    chan* c = chan_find(tag);
    const int tid = val_findi(or_empty(saved), "tid");
    if (!ok) {
        start_failed(c, tid, lang_stringf("Could not talk to user - %s", or_empty(answer)));
        return 1;
    }
    char line[TEXT_BF];
    ncpy(line, or_empty(answer), TEXT_BF - 1);
    line[strcspn(line, "\r\n")] = 0;
    char* rest = nullptr;
    if (ok_split(line, &rest) != 1 || !talk_find(tid)) {
        start_failed(c, tid, lang_stringf("Could not talk to user - %s", or_empty(rest)));
        return 1;
    }
    talk_set_his_display(tid, rest);
    const talk* t = talk_find(tid);
    show_frame(tid, t->hid[1], t->uid[1], rest);
    return 1;
}

} // namespace

// ---- Section callbacks ----

void cmd_talk_me_cb(const char*) { show_lines(form_find_int("tid"), 1, form_find_int("talk_from_me")); }

void cmd_talk_him_cb(const char*) {
    const int tid = form_find_int("tid");
    const int next = show_lines(tid, 0, form_find_int("talk_from_him"));
    tpl_set_cmd("next_ref", "cmd_talk_refresh", "&talk_from_him=%d&hid=%d&tid=%d", next, host_id(), tid);
    tpl_set_int("next_talk_from", next);
}

// ---- Pushes and requests ----

int cmd_send_talk_one(chan* c, int tid, int hid, int uid, int number, const char* text) {
    if (!c) return 0;
    uprintf(number < 0 ? "TYPE stalk %d:%d:%d:%d:%d\r\n" : "TYPE talk %d:%d:%d:%d:%d\r\n", host_id(), tid, number, hid,
            uid);
    uprintf("DATA %s\r\n", lib_string_encode(or_empty(text)));
    return uprintf_send(c);
}

void cmd_talk_request_msg(int from_hid, int from_uid, int tid, const char* display, char* buf, int n) {
    char host[TEXT_BF] = "", name[TEXT_BF];
    if (from_hid != host_id()) nsprintf(host, sizeof host - 1, "HOST_DATA %s\r\n", hosts_get_data(from_hid));
    // The name runs to the line end: a line break in it would start a push line of its own.
    ncpy(name, or_empty(display), TEXT_BF - 1);
    name[strcspn(name, "\r\n")] = 0;
    nsprintf(buf, n - 1, "TYPE talk %d:%d:%d:%s\r\n%s", from_hid, from_uid, tid, name, host);
}

int cmd_send_talk_request_push(chan* c, int from_hid, int from_uid, const char* display, int tid) {
    char msg[TEXT_BF * 2];
    cmd_talk_request_msg(from_hid, from_uid, tid, display, msg, sizeof msg);
    uprintf("%s", msg);
    return uprintf_send(c);
}

int cmd_send_talk_request(int from_hid, int from_uid, const char* display, int tid, int to_hid, int to_uid) {
    const loggedin* r = loggedin_user_find(to_hid, to_uid);
    if (!r) return 0;
    if (r->listen_port > 0) {
        char msg[TEXT_BF * 2];
        cmd_talk_request_msg(from_hid, from_uid, tid, display, msg, sizeof msg);
        return sendmsg_user(to_uid, msg) ? 1 : 0;
    }
    chan* c = r->update_chan;
    // Channel records are reused: the held request must still be this user's.
    const loggedin* owner = c && c->listening ? user_chan_login(c) : nullptr;
    if (!owner || owner->hid != to_hid || owner->uid != to_uid) return 0;
    return cmd_send_talk_request_push(c, from_hid, from_uid, display, tid) ? 1 : 0;
}

// ---- Picking a user-group member ----

int cmd_talk_pick_user_group_member(int hid, int uid, const char* name, int ugid, int pick_first, int test_only) {
    char record[TEXT_BF];
    if (!ugroup_get(ugid, record)) return -1;
    umember* list = ugroup_members_get(ugid);
    if (!list) return -1;
    std::vector<int> found;
    char err[TEXT_BF];
    for (const umember* m = list; m && static_cast<int>(found.size()) < PICK_MAX; m = m->next) {
        if (m->uid <= 0 || !ugroup_flag(m->flags, UMEMBER_RECEIVE) || m->hid != host_id()) continue;
        if (!uinfo_find(m->hid, m->uid, 0)) continue;
        if (!user_can_accept_request_talk(hid, uid, or_empty(name), m->hid, m->uid, 0, err)) continue;
        const int state = user_state_get(m->hid, m->uid);
        if (state == USER_STATE_OFFLINE || state == USER_STATE_IDLE) continue;
        found.push_back(m->uid);
        if (pick_first || test_only) break;
    }
    umember_list_free(list);
    if (found.empty()) return -1;
    if (test_only) return 1;
    if (pick_first) return found[0];
    const int n = static_cast<int>(found.size());
    int pick = -1;
    for (int i = 0; i < n && pick < 0; i++)
        if (found[i] == last_pick) pick = found[(i + 1) % n];
    if (pick < 0) pick = found[lib_randn(n)];
    last_pick = pick;
    return pick;
}

// ---- Checks and shared values ----

int talk_check(int tid) {
    if (!talk_find(tid)) {
        cmd_ok_lang(0, "That talk session doesn't exist anymore. The server has probably been restarted");
        return 0;
    }
    if (!talk_can_access(tid, cur_hid, cur_uid)) {
        cmd_ok_lang(0, "You aren't allowed to see that talk session");
        return 0;
    }
    return 1;
}

void cmd_set_leave_and_title_messages() {
    tpl_set("title_message", form_def("title_message") ? form_find("title_message") : lang_get("Private Conversation"));
    tpl_set("leave_message", form_def("leave_message") ? form_find("leave_message") : lang_get("Leave Conversation"));
    tpl_set("heading_message", form_find("heading_message"));
    tpl_set("alt_message", form_find("alt_message"));
}

void cmd_talk_request_failed(chan*, const char* text) {
    if (!is_halvex_client && hides_menu()) {
        tpl_set("message2", text);
        std::string html = "<a href=\"javascript:Logout()\">";
        html += lib_html_encode(lang_get("OK"));
        html += "</a>";
        ok_html(html.c_str());
        return;
    }
    cmd_ok(0, text);
}

// ---- Starting ----

void cmd_u_talk(chan* c) {
    if (!local_check()) return;
    char first[TEXT_BF], other_first[TEXT_BF];
    ncpy(first, form_find("talk_first_message"), TEXT_BF - 1);
    ncpy(other_first, form_find("talk_other_first_message"), OTHER_FIRST_MAX);
    const int style = form_find_int("talk_request_style");
    int hid = form_find_int("hid"), uid = form_find_int("uid");
    const int ugid = form_find_int("ugid");
    if (ugid > 0) {
        const int picked = cmd_talk_pick_user_group_member(cur_hid, cur_uid, cur_display, ugid,
                                                           form_find_int("pick_first"), 0);
        if (picked < 1) {
            char record[TEXT_BF];
            if (!ugroup_get(ugid, record))
                return cmd_talk_request_failed(c, lang_stringf("User group %d does not exist", ugid));
            return cmd_talk_request_failed(c, lang_stringf("No member of %s is currently online",
                                                           lang_get(ugroup_display(ugid))));
        }
        // The members picked are this server's users.
        uid = picked;
        hid = host_id();
    }
    const int local = hid == host_id();
    const uinfo* other = local ? uinfo_find(hid, uid, 0) : nullptr;
    char display[TEXT_BF];
    ncpy(display, other ? uinfo_display(other) : lang_get("Unknown"), TEXT_BF - 1);
    std::string greeting = other_first;
    if (other && strlen(display) < NAME_FILL_LIMIT) greeting = fill_name(other_first, display);
    const char* language = other ? uinfo_gets(other, field_language) : "";
    const int given = *first || !greeting.empty();
    const int tid =
        talk_create(cur_hid, cur_uid, cur_display, style, hid, uid, display, language, given ? 0 : 1);
    if (*first) talk_add2(tid, cur_hid, cur_uid, 0, first, 0);
    // A greeting the requester wrote for the other party: a notice on his
    // side, never a line he said.
    if (!greeting.empty()) talk_fakei(tid, 1, ("[" + greeting + "]").c_str());
    if (given) talk_check_other_users_state(tid);
    user_friend_contacted(cur_uid, hid, uid, display, static_cast<int>(time_now()));
    if (local) {
        char err[TEXT_BF] = "";
        if (style == 0 && !user_request_talk(cur_hid, cur_uid, cur_display, tid, hid, uid, err))
            return start_failed(c, tid, lang_stringf("Talk request failed - %s", err));
        return show_frame(tid, hid, uid, display);
    }
    char form[TEXT_BF] = "";
    sform_encode_int(form, sizeof form, "tid", tid);
    sform_encode_int(form, sizeof form, "from_uid", cur_uid);
    sform_encode_int(form, sizeof form, "to_uid", uid);
    sform_encode(form, sizeof form, "from_display", or_empty(cur_display));
    host_wait_command(c, c->id, hid, "user_talk", form, user_talk_remote_cb, 0);
}

// ---- Pages ----

void cmd_talk(chan*) {
    cmd_tpl_reset();
    const int tid = form_find_int("tid");
    if (!talk_check(tid)) return;
    tpl_set_int("tid", tid);
    set_refresh_ref(tid);
    tpl_show2("t_frame.htm");
}

namespace {
// One side's page: own 1 the user's own lines (t_me.htm), 0 the other side's.
void side_page(int own) {
    const int tid = form_find_int("tid");
    if (!talk_check(tid)) return;
    cmd_tpl_reset();
    if (own) tpl_set_int("this_id", form_find_int("this_id") + 1);
    tpl_set_int("tid", tid);
    char* said = nullptr;
    const char* saying = nullptr;
    const char* said_name = own ? "me_said" : "him_said";
    if (talk_get(tid, cur_hid, cur_uid, own, &said, &saying)) {
        if (said) tpl_set(said_name, said);
        if (saying) tpl_set(own ? "me_saying" : "him_saying", saying);
    } else {
        tpl_set(said_name, lang_get("That talk session doesn't exist anymore"));
    }
    if (said) d_free(said);
    set_leave_ref(tid);
    tpl_set("display", talk_display(tid, cur_hid, cur_uid, 0));
    cmd_set_leave_and_title_messages();
    tpl_show2(own ? "t_me.htm" : "t_him.htm");
}
} // namespace

void cmd_talk_me(chan*) { side_page(1); }
void cmd_talk_him(chan*) { side_page(0); }

void cmd_talk_data(chan*) {
    const int tid = form_find_int("tid");
    if (!talk_check(tid)) return;
    cmd_tpl_reset();
    tpl_set_int("tid", tid);
    tpl_set_callback(cmd_talk_me_cb);
    tpl_set("saying", or_empty(talk_get_saying(tid, cur_hid, cur_uid, 1)));
    cmd_set_leave_and_title_messages();
    tpl_show2("t_me.htm");
    tpl_set_callback(cmd_talk_him_cb);
    tpl_set("saying", or_empty(talk_get_saying(tid, cur_hid, cur_uid, 0)));
    set_leave_ref(tid);
    tpl_set("display", talk_display(tid, cur_hid, cur_uid, 0));
    cmd_set_leave_and_title_messages();
    tpl_show2("t_him.htm");
}

void cmd_talk_refresh(chan*) {
    const int tid = form_find_int("tid");
    if (!talk_check(tid)) return;
    cmd_tpl_reset();
    tpl_set_int("tid", tid);
    tpl_set_callback(cmd_talk_him_cb);
    if (form_def("web_id")) {
        char saying[TEXT_BF];
        ncpy(saying, form_find("saying"), LINE_MAX);
        talk_saying(tid, cur_hid, cur_uid, form_find_int("web_id"), saying);
    }
    if (form_def("talk_show_typing")) store_show_typing(form_find("talk_show_typing"));
    tpl_set("saying", or_empty(talk_get_saying(tid, cur_hid, cur_uid, 0)));
    tpl_show2("t_refresh.htm");
}

// ---- Lines ----

void cmd_talk_say(chan* c) {
    char line[LINE_MAX + 1];
    ncpy(line, form_find("message"), LINE_MAX);
    if (form_def("is_talk_show_typing")) store_show_typing(form_def("talk_show_typing") ? "true" : "false");
    const int tid = form_find_int("tid");
    if (!talk_check(tid)) return;
    // A browser's page carries the id of its last line; the client's the id of this one.
    const int id = form_find_int("this_id") + (is_halvex_client ? 0 : 1);
    if (*line) talk_add(tid, cur_hid, cur_uid, id, line);
    if (!is_halvex_client) return cmd_talk_me(c);
    if (form_def("no_data_response")) return cmd_ok(1, "OK");
    cmd_talk_data(c);
}

void cmd_talk_saying(chan*) {
    const int tid = form_find_int("tid");
    if (!talk_check(tid)) return;
    char text[LINE_MAX + 1];
    ncpy(text, form_find("message"), LINE_MAX);
    talk_saying(tid, cur_hid, cur_uid, form_find_int("this_id"), text);
    cmd_ok(1, text);
}

void cmd_talk_listen(chan* c) {
    const int tid = form_find_int("tid");
    if (!talk_check(tid)) return;
    if (!c->is_halvex_client) return cmd_ok_lang(0, "Must be a halvex client to talk_listen");
    if (c->client_listens) return cmd_changes(c);
    cmd_talk_data(c);
}

// ---- Leaving, accepting, declining ----

void cmd_talk_leave(chan* c) {
    if (!local_check()) return;
    const int hid = form_find_int("hid"), tid = form_find_int("tid");
    if (hid != host_id()) {
        hosts_tell(hid, "talk_leave", stringf("tid=%d&uid=%d", tid, cur_uid));
        return cmd_main();
    }
    const int mid = talk_leave(tid, cur_hid, cur_uid);
    const int hide = hides_menu();
    if (!mid) {
        if (hide && !is_halvex_client) return cmd_logout(c);
        return cmd_main();
    }
    if (hide && !is_halvex_client) return cmd_show_msg_content_mid(c, mid);
    const char* saved = lang_get("A talk transcript has been automatically saved in your old instant messages list");
    if (is_halvex_client) return cmd_ok(1, saved);
    std::string html = lib_html_encode(saved);
    html += " <a href=\"";
    html += lib_html_encode(stringf("%s?tok=%s&cmd=show_msg&mid=%d", hosts_get_local(), cur_token, mid));
    html += "\">";
    html += lib_html_encode(lang_get("View transcript"));
    html += "</a>";
    ok_html(html.c_str());
}

namespace {
void request_answered() {
    if (is_halvex_client) cmd_ok(1, "OK");
    else cmd_close();
}
} // namespace

void cmd_request_accept(chan*) {
    user_request_free(cur_hid, cur_uid, form_find_int("hid"), form_find_int("tid"));
    request_answered();
}

void cmd_request_decline(chan*) {
    const int hid = form_find_int("hid"), tid = form_find_int("tid");
    if (hid == host_id()) talk_decline(tid, cur_hid, cur_uid);
    else hosts_tell(hid, "talk_decline", stringf("tid=%d&uid=%d", tid, cur_uid));
    user_request_free(cur_hid, cur_uid, hid, tid);
    request_answered();
}

// ---- Guests ----

void cmd_guest_talk(chan*) {
    const char* link = form_find("secondary_link");
    // Only a web address may become a link on the page.
    const bool web = !strncasecmp(link, "http://", 7) || !strncasecmp(link, "https://", 8);
    tpl_set("secondary_link", web ? link : "");
    tpl_set_no_script("guest_login_talk_initial_message", form_find("initial_message"));
    tpl_set_no_script("guest_login_talk_other_initial_message", form_find("other_initial_message"));
    tpl_set_on("guest_login_talk_auto_open", form_find_int("auto_open_window") != 0);
    tpl_set_int("guest_login_talk_request_style", form_find_int("request_style"));
    tpl_set_int("guest_login_talk_pick_first", form_find_int("pick_first"));
    tpl_set_int("guest_login_talk_window_width", form_find_int("window_width"));
    tpl_set_int("guest_login_talk_window_height", form_find_int("window_height"));
    cmd_login_set_guest_to_talk_refs_do(form_find("cmd_guest_talk"), "");
    const struct {
        const char *field, *value;
    } messages[] = {{"online_msg", "guest_login_talk_online_message"},
                    {"offline_msg", "guest_login_talk_offline_message"}};
    for (const auto& m : messages) {
        if (!form_def(m.field)) continue;
        const char* v = form_find(m.field);
        tpl_set_no_script(m.value, strcmp(v, "x") ? v : "");
    }
    const struct {
        const char *field, *value;
    } texts[] = {{"leave_message", "guest_login_talk_leave_message"},
                 {"sub_frame_name", "guest_login_sub_frame_name"},
                 {"title_message", "guest_login_talk_title_message"},
                 {"heading_message", "guest_login_talk_heading_message"},
                 {"alt_message", "guest_login_talk_alt_message"},
                 {"after_logout_page", "guest_login_after_logout_page"}};
    for (const auto& t : texts)
        if (form_def(t.field)) tpl_set_no_script(t.value, form_find(t.field));
    if (form_def("show_html_headers")) tpl_set("show_html_headers", "true");
    tpl_show("guest_login_talk.htm");
}

// ---- Host commands ----

void cmd_remote_user_talk(chan*, int hid) {
    const int to_uid = form_find_int("to_uid"), from_uid = form_find_int("from_uid"), tid = form_find_int("tid");
    char display[TEXT_BF], err[TEXT_BF] = "";
    ncpy(display, form_find("from_display"), TEXT_BF - 1);
    display[strcspn(display, "\r\n")] = 0;
    if (user_request_talk(hid, from_uid, display, tid, host_id(), to_uid, err)) {
        char name[TEXT_BF];
        ncpy(name, user_display(host_id(), to_uid), TEXT_BF - 1);
        name[strcspn(name, "\r\n")] = 0;
        hprintf("1 %s\r\n", name);
        return;
    }
    err[strcspn(err, "\r\n")] = 0;
    hprintf("0 %s\r\n", err);
}

void cmd_remote_talk_decline(chan*, int hid) {
    talk_decline(form_find_int("tid"), hid, form_find_int("uid"));
    hprint("1 ok\r\n");
}

void cmd_remote_talk_leave(chan*, int hid) {
    talk_leave(form_find_int("tid"), hid, form_find_int("uid"));
    hprint("1 ok\r\n");
}
