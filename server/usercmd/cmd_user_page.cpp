#include "cmd_user_page.h"

#include "cgilib.h"
#include "chan.h"
#include "cmd.h"
#include "cmd_friends.h"
#include "cmd_msg.h"
#include "cmd_user.h"
#include "cmd_user_details.h"
#include "cmd_wait.h"
#include "dlib.h"
#include "dmalloc.h"
#include "emsg.h"
#include "friends.h"
#include "hosts.h"
#include "lang.h"
#include "lib.h"
#include "lib_time.h"
#include "mivra.h"
#include "recipients.h"
#include "timer.h"
#include "todo.h"
#include "tpl.h"
#include "uinfo.h"
#include "user.h"
#include "user_restrict.h"
#include "user_search.h"
#include "user_rights.h"
#include "user_state.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

int cmd_online_ago(const uinfo* u) {
    if (!u) return -1;
    const int64_t at = uinfo_geti(u, field_last_online);
    if (at < 1) return 0;
    const int64_t ago = time_now() - at;
    return ago < 1 ? 1 : static_cast<int>(ago);
}

void cmd_user_show(uinfo* u, int state) {
    if (!u) {
        imsg("Can't show NULL user_info\n");
        return;
    }
    if (uinfo_getf(u, f_deleted)) {
        cmd_ok_lang(0, "User has been deleted");
        return;
    }
    const int local = u->hid == host_id();
    char bf[5000];
    cmd_tpl_reset();
    const std::string display = uinfo_display_guest_translate(u, bf);
    tpl_set("r_display", display.c_str());
    tpl_set("r_user", uinfo_full_user_name(bf, u));
    tpl_set("r_status_message", uinf_status_message(u, 0, 1));
    tpl_set("r_state", state_text(u->state, u));
    u->state = state;
    // Every field becomes a page value: a viewer the user hides his details
    // from gets those of the shown names only.
    uinfo* names_only = cmd_can_view_details(u) ? nullptr : uinfo_search_dup(u, cur_hid, cur_uid);
    const uinfo* seen = names_only ? names_only : u;
    uinfo_tpl_set(seen, "", 1);
    tpl_set("online", user_state_string(state));
    if (state != 2) {
        const int ago = cmd_online_ago(u);
        tpl_set_int("online_ago_int", ago);
        if (ago >= 1) tpl_setf("online_ago", lang_get("%s ago"), lib_time_approx(ago));
        else tpl_set("online_ago", lang_get("Never"));
    }
    for (const char* name : {"isfriend", "isnotfriend", "isignore", "isnotignore"}) tpl_set(name, "true");
    if (cur_local) {
        const char* dn = display.c_str();
        tpl_set(user_is_friend(cur_uid, u->hid, u->uid, dn) ? "isnotfriend" : "isfriend", "");
        tpl_set(user_is_ignoring(cur_uid, u->hid, u->uid, dn) ? "isnotignore" : "isignore", "");
    }
    const int self = local && cur_local && u->uid == cur_uid;
    if (self) {
        tpl_set("isnotignore", "");
        tpl_set("isignore", "");
        tpl_set("isyou", "true");
    } else {
        tpl_set("can_message", "true");
    }
    const std::string enc = ref_encode(uinfo_display(u));
    struct {
        const char* name;
        const char* word;
    } links[] = {{"talk_ref", "u_talk"},          {"add_ref", "u_friends_add"}, {"remove_ref", "u_friends_del"},
                 {"ignore_ref", "u_ignore_add"},  {"stop_ignore_ref", "u_ignore_del"}, {"modify_ref", "u_modify"},
                 {"member_ref", "u_invite"}};
    for (const auto& l : links) tpl_set_cmd(l.name, l.word, "&hid=%d&uid=%d&display=%s", u->hid, u->uid, enc.c_str());
    tpl_set_email(seen);
    if (local && (isroot || (self && user_can_modify_account(u)))) tpl_set("can_modify", "true");
    tpl_set("details", uinfo_to_file_for(u, cur_hid, cur_uid, 0, 0));
    tpl_set("host_ref", hosts_get(u->hid));
    if (!local) cmd_tpl_host_set(u->hid);
    cmd_tpl_set_user_details(u);
    tpl_set("is_standard_user", "true");
    tpl_set("show_user_links", "true");
    if (!form_value_specified("reply_all")) cmd_set_special_user(0, u->hid, u->uid, uinfo_display(u));
    tpl_set("extra_display", uinfo_display(u));
    if (local && user_can_view_todo(u->uid, cur_hid, cur_uid)) tpl_set_cmd("this_todo_ref", "todo", "&uid=%d", u->uid);
    cmd_user_show2();
    // The rows are written; the record may be a caller's copy that goes next.
    user_details_inf = nullptr;
    uinfo_free(names_only);
}

namespace {

// The local day of month, hour, minute and second, for the other side's clock check.
struct tm local_now() {
    const time_t now = static_cast<time_t>(time_now());
    struct tm t{};
    localtime_r(&now, &t);
    return t;
}

// Reads "1 state line" into a record shown by show, or a refusal "0 text":
// 1 shown, 0 refused (reason in why), -1 unreadable.
int read_answer(const char* answer, uinfo** out, int* state, std::string* why) {
    std::string a = answer ? answer : "";
    const size_t start = a.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return -1;
    a = a.substr(start);
    const size_t end1 = a.find_first_of(" \t\r\n");
    const std::string first = a.substr(0, end1);
    std::string rest = end1 == std::string::npos ? "" : a.substr(end1 + 1);
    if (first == "0") {
        *why = rest.substr(0, rest.find_first_of("\r\n"));
        return 0;
    }
    if (first != "1") return -1;
    const size_t end2 = rest.find_first_of(" \t\r\n");
    if (end2 == std::string::npos) return -1;
    *state = atoi(rest.substr(0, end2).c_str());
    std::string line = rest.substr(end2 + 1);
    line = line.substr(0, line.find_first_of("\r\n"));
    uinfo* u = uinfo_parse(line.c_str());
    if (!u) return -1;
    uinfo_online_ago_restore(u);
    *out = u;
    return 1;
}

// Shows the user of an answer (a reply's compose page when reply_chan is
// given), or the refusal with refused_fmt, or unparsable.
void show_answer(const char* answer, int hid, int uid, chan* reply_chan, const char* refused_fmt,
                 const char* unparsable) {
    uinfo* u = nullptr;
    int state = 0;
    std::string why;
    const int r = read_answer(answer, &u, &state, &why);
    if (r == 0) {
        cmd_delete_if_friend(hid, uid);
        cmd_ok_langf(0, refused_fmt, why.c_str());
        return;
    }
    if (r < 0) {
        cmd_ok_lang(0, unparsable);
        return;
    }
    if (reply_chan) cmd_reply_msg_do(reply_chan, u, state);
    else cmd_user_show(u, state);
    uinfo_free(u);
}

int cmd_user_list_wait_done(int ok, int, int, const char* saved, const char* answer) {
    const char* data = saved ? saved : "";
    const int hid = atoi(data);
    const char* sp = strchr(data, ' ');
    const int uid = sp ? atoi(sp + 1) : 0;
    imsg("cmd_user_list_wait_done(%d,%d,%d)\n", ok, hid, uid);
    if (!ok) {
        cmd_ok_langf(0, "Could not get user details - %s", answer ? answer : "");
        return 1;
    }
    show_answer(answer, hid, uid, nullptr, "Could not get user details - %s",
                "Could not get user details - could not parse master server result");
    return 1;
}

int user_list_remote_host_done(int ok, int tag, int send, const char*, const char* answer) {
    const bool reply = !strcmp(form_find("cmd"), "cmd_reply_msg");
    const int hid = form_find_int("hid"), uid = form_find_int("uid");
    imsg("user_list_remote_host_done(%d,%d,%d,%s)\n", ok, hid, uid, reply ? "reply" : "show");
    chan* c = chan_find(tag);
    if (!c) return 0;
    if (ok) {
        show_answer(answer, hid, uid, reply ? c : nullptr, "Could not list user details - %s",
                    "Could not list user details - failed to parse results");
        return 1;
    }
    if (reply) {
        cmd_ok_lang(0, "Can not reply to message - can't connect to sender's server");
        return 1;
    }
    imsg("failed to contact users host for user_list - trying the master\n");
    const struct tm t = local_now();
    char* text = static_cast<char*>(d_malloc(500));
    nsprintf(text, 498, "%d %d %d %d %d %d\n", hid, uid, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    // The request now waits for the master; its answer (or failure) sends the reply.
    master_wait_command(c, tag, "user_list", text, cmd_user_list_wait_done, send);
    return 0;
}

} // namespace

void cmd_user_list(chan* c) {
    cmd_user_list_user(c, form_find_int("hid"), form_find_int("uid"), form_find("display"));
}

void cmd_user_list_user(chan* c, int hid, int uid, const char* display) {
    if (!local_check()) return;
    if (hid == host_id() && uid == -3) return cmd_send_message_to_name(display);
    if (hid == host_id() && uid == -2) return cmd_broadcast(c);
    if (uinfo* u = uinfo_find(hid, uid, 0)) return cmd_user_show(u, user_state_get(hid, uid));
    if (hid == host_id()) {
        cmd_delete_if_friend(hid, uid);
        cmd_ok_langf(0, "Could not get user details - no such user (%d:%d)", hid, uid);
        return;
    }
    if (mivra_isslave()) {
        const struct tm t = local_now();
        char form[500];
        nsprintf(form, 498, "uid=%d&ask_uid=%d&u_day=%d&u_hour=%d&u_min=%d&u_sec=%d", uid, cur_uid, t.tm_mday,
                 t.tm_hour, t.tm_min, t.tm_sec);
        host_wait_command(c, c->id, hid, "user_list", form, user_list_remote_host_done, 0);
        return;
    }
    cmd_delete_if_friend(hid, uid);
    cmd_ok_langf(0, "Could not get user details - that user's %s server (%d) no longer exists (user = %d)",
                 mivra_program_name(), hid, uid);
}

int form_get_time_diff() {
    if (!form_value_specified("u_day")) return 0;
    return lib_time_diff(form_find_int("u_day"), form_find_int("u_hour"), form_find_int("u_min"),
                         form_find_int("u_sec"));
}

void cmd_remote_host_user_list() {
    imsg("cmd_remote_host_user_list\n");
    const int uid = form_find_int("uid");
    uinfo* u = uinfo_find(host_id(), uid, 0);
    if (u && !uinfo_is_global(u)) u = nullptr;
    char line[UINFO_LINE_SIZE + 100];
    if (u)
        nsprintf(line, sizeof line - 1, "1 %d %s\r\n", user_state_get(host_id(), uid),
                 uinfo_to_file_for(u, form_find_int("host_id"), form_find_int("ask_uid"), 1, form_get_time_diff()));
    else nsprintf(line, sizeof line - 1, "0 %s (%d:%d)\r\n", lang_get("No such user"), host_id(), uid);
    hprint(line);
    imsg("%s", line);
}
