#include "cmd_state.h"

#include "cgilib.h"
#include "chan.h"
#include "cmd.h"
#include "cmd_friends.h"
#include "cmd_main.h"
#include "cmd_sub.h"
#include "cmd_user.h"
#include "cmd_user_details.h"
#include "cmd_wait.h"
#include "common.h"
#include "decode.h"
#include "dlib.h"
#include "dmalloc.h"
#include "emsg.h"
#include "friends.h"
#include "lang.h"
#include "lib.h"
#include "lib_encode.h"
#include "lib_time.h"
#include "recipients.h"
#include "safe.h"
#include "todo.h"
#include "tpl.h"
#include "uinfo.h"
#include "user.h"
#include "user_list.h"
#include "user_prefs.h"
#include "user_state.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int TODO_MAX = 50000;

int todo_visibility(int uid) { return atoi(user_value_get(uid, "todo_visibility")); }

void todo_section(int val, const char* name, int current) {
    tpl_set_int("val", val);
    tpl_set("name", name);
    tpl_set("vis", val == current ? "selected" : "");
    tpl_show_cb();
}

} // namespace

// ---- States ----

void cmd_set_state_do(int state, int idle_seconds, const char* message) {
    user_state_set3(cur_hid, cur_uid, state, idle_seconds, 1, message);
    user_value_set(cur_uid, state == USER_STATE_ONLINE ? "online_msg" : "offline_msg", message ? message : "");
    char full[5000] = "";
    if (cur_inf) cmd_full_username2(full, cur_inf);
    gmsg(7, "User %s (%s) set state to %s\n", cur_display ? cur_display : "", full, state_text(state, cur_inf));
}

void cmd_set_state(chan* c) {
    const char* v = form_find("cmd_set_state");
    const char* msg = form_find("state_msg");
    const int idle = form_find_int("idle_time");
    if (!strcmp(v, "online")) cmd_set_state_do(USER_STATE_ONLINE, 0, msg);
    else if (!strcmp(v, "idle")) cmd_set_state_do(USER_STATE_IDLE, idle, msg);
    else if (!strcmp(v, "offline")) cmd_set_state_do(USER_STATE_OFFLINE, idle, msg);
    // A browser gets again the menu it set its state from: the menu frame
    // (with its friends list) or the quick menu.
    if (is_halvex_client) cmd_ok(1, "OK");
    else if (form_def("menu_frame")) cmd_main2(c);
    else cmd_quick_menu();
}

void cmd_set_state_new(chan*) {
    const int v = form_find_int("cmd_set_state_new");
    const int state = v == 1 ? USER_STATE_IDLE : v == 2 ? USER_STATE_OFFLINE : USER_STATE_ONLINE;
    cmd_set_state_do(state, state == USER_STATE_ONLINE ? 0 : form_find_int("idle_time"), form_find("state_msg"));
    cmd_ok_lang(1, "OK");
}

void cmd_set_idle(chan*, int idle) {
    imsg("user %d:%d has idle=%d\n", cur_hid, cur_uid, idle);
    const char* msg = form_find("state_msg");
    switch (form_find_int("set_state_index")) {
    case 0:
        if (idle) cmd_set_state_do(form_find_int("cmd_state_idle") == 2 ? USER_STATE_OFFLINE : USER_STATE_IDLE,
                                   form_find_int("idle_time"), msg);
        else cmd_set_state_do(USER_STATE_ONLINE, 0, msg);
        break;
    case 1: cmd_set_state_do(USER_STATE_ONLINE, 0, msg); break;
    case 2: cmd_set_state_do(USER_STATE_IDLE, 0, msg); break;
    case 3: cmd_set_state_do(USER_STATE_OFFLINE, 0, msg); break;
    default: break;
    }
    cmd_ok_lang(1, "OK");
}

void cmd_get_state(chan*) {
    const char* name = form_find("user");
    const uinfo* u = *name ? uinfo_find_name(host_id(), name, 0) : uinfo_find(host_id(), form_find_int("user_id"), 0);
    if (u) hprintf("1 %s\r\n", state_text(user_state_get(uinfo_hid(u), uinfo_uid(u)), u));
    else hprintf("0 %s\r\n", lang_get("No Such User"));
}

// ---- Certificates ----

void cmd_set_my_certificate() {
    if (!local_check()) return;
    uinfo* u = uinfo_find_dup(cur_hid, cur_uid, 0);
    if (!u) return cmd_ok_lang(0, "No such user");
    uinfo_sets(u, field_certificate, form_find("cert"));
    const int saved = uinfo_save(u, 1);
    uinfo_free(u);
    if (!saved) return cmd_ok_lang(0, "Failed to save.");
    cmd_ok(1, "OK");
}

void cmd_get_certificate_done(const char* certificate) {
    cmd_hprint_success();
    hprintf("cert %s\r\n", lib_string_encode(certificate ? certificate : ""));
}

void cmd_get_certificate() {
    if (!local_check()) return;
    char uname[5000], name[5000];
    ncpy(uname, form_find("uname"), 4999);
    tmsg("uname=[%s]\n", uname);
    int hid = 0;
    if (!parse_full_user_name(uname, &hid, name)) return cmd_ok_lang(0, "No such user");
    if (hid == host_id()) {
        const uinfo* u = uinfo_find_name(hid, name, 0);
        if (!u) return cmd_ok_lang(0, "No such user");
        return cmd_get_certificate_done(uinfo_gets(u, field_certificate));
    }
    char enc[5000], form[5100];
    ncpy(enc, ref_encode(name), sizeof enc - 1);
    nsprintf(form, sizeof form - 1, "uname=%s&ask_uid=%d", enc, cur_uid);
    host_wait_command(cmd_cur_chan(), 0, hid, "get_certificate", form, cmd_get_certificate_remote_host_done, 0);
}

int cmd_get_certificate_remote_host_done(int ok, int, int, const char*, const char* answer) {
    if (!ok) {
        cmd_ok(0, answer ? answer : "");
        return 1;
    }
    char line[5000];
    ncpy(line, answer ? answer : "", 4999);
    line[strcspn(line, "\r\n")] = 0;
    char* p = line;
    const long first = strtol(p, &p, 10);
    char cert[5000] = "";
    if (first != 0) {
        while (*p == ' ') p++;
        const int uid = atoi(p);
        p = strchr(p, ' ');
        if (p) {
            ncpy(cert, p + 1, 4999);
            lib_line_decode(cert, static_cast<int>(strlen(cert)));
        }
        imsg("got cert [%d] [%s]\n", uid, cert);
    }
    cmd_get_certificate_done(cert);
    return 1;
}

void cmd_remote_host_get_certificate() {
    const char* uname = form_find("uname");
    const int n = lib_is_num(uname);
    const uinfo* u = n > 0 ? uinfo_find(host_id(), n, 0) : uinfo_find_name(host_id(), uname, 0);
    if (u && !uinfo_is_global(u)) u = nullptr;
    char* line;
    if (u) {
        char e[5000];
        lib_line_encode(uinfo_gets(u, field_certificate), -1, e, 4999);
        line = stringf("1 %d %s\r\n", uinfo_uid(u), e);
    } else {
        line = stringf("0 No such user\r\n");
    }
    hprint(line);
    imsg("get_certificate(%s): %s", uname, line);
}

// ---- To-do ----

void tpl_set_times(const char* prefix, int64_t t) {
    tpl_set(stringf("%s_date_long", prefix), lib_date_string_long(t));
    tpl_set(stringf("%s_date_short", prefix), lib_date_string_short(t));
    tpl_set(stringf("%s_time", prefix), lib_time_string(t));
}

void cmd_todo_cb(const char*) {
    const int current = todo_visibility(cur_uid);
    for (int v = TODO_VIS_ME; v <= TODO_VIS_FRIENDS; v++) todo_section(v, user_todo_vis_text(v), current);
    user_list* list = user_ugroups_read(cur_uid);
    for (const user_list* e = list; e; e = e->next)
        if (e->hid == host_id() && ((e->flags >> 1) & 1))
            todo_section(TODO_VIS_UGROUP + e->id, e->display ? e->display : "", current);
    user_friends_free(list);
}

void cmd_todo() {
    if (!local_check()) return;
    int owner = form_find_int("uid");
    if (!owner) owner = cur_uid;
    const uinfo* ou = uinfo_find(host_id(), owner, 0);
    if (!ou || !user_can_view_todo(owner, cur_hid, cur_uid)) return cmd_ok_lang(0, "You are not allowed to view that");
    const int own = owner == cur_uid && cur_hid == host_id();
    tpl_set_on("can_modify", own);
    char* stored = user_todo_read(owner);
    const char* shown = *form_find("todo") ? form_find("todo") : stored;
    const int64_t t = user_todo_file_time(owner);
    tpl_set("todo", shown);
    if (t > 0) tpl_set_times("todo", t);
    const char* display = uinfo_gets(ou, field_display);
    tpl_set("todo_display", display);
    const char* vis = user_todo_vis_text(todo_visibility(owner));
    if (is_halvex_client) {
        cmd_hprint_success();
        hprintf("todo %s\r\n", lib_string_encode(shown));
        if (!own) {
            char msg[5000];
            nsprintf(msg, 4999, "%s\n%s", stringf(lang_getf("%s list for %s. Visible to %s"), lang_get("To Do"), display, vis),
                     stringf(lang_getf("Last changed at %s on %s"), lib_time_string(t), lib_date_string(t)));
            hprintf("msg %s\r\n", lib_string_encode(msg));
            hprintf("display %s\r\n", lib_string_encode(display));
        } else {
            hprintf("validity %d\r\n", static_cast<int>(t));
        }
    } else if (own) {
        tpl_set_callback(cmd_todo_cb);
        tpl_show2("todo.htm");
    } else {
        tpl_set("visible_to", vis);
        tpl_show2("todo_view.htm");
    }
    d_free(stored);
}

void cmd_save_todo() {
    if (!local_check()) return;
    user_prefs_get(cur_uid);
    if (*form_find("todo_show_exists")) {
        user_pref_set("todo_show", *form_find("todo_show") ? "true" : "false");
        user_pref_set("todo_show_time", form_find("todo_show_time"));
        user_pref_set("todo_show_repeat", form_find("todo_show_repeat"));
    }
    user_pref_set("todo_visibility", form_find("visible_to"));
    const int prefs_ok = user_prefs_save(cur_uid);
    const char* text = form_find("todo");
    int ok = 0;
    const char* message;
    if (!prefs_ok) {
        message = lang_get("Failed to save.");
    } else if (strlen(text) > static_cast<size_t>(TODO_MAX)) {
        message = stringf(lang_getf("Error: Maximum size is %s"), lib_bytes_string(TODO_MAX));
    } else {
        ok = user_todo_save(cur_uid, text);
        message = lang_get(ok ? "Successfully saved." : "Failed to save.");
    }
    if (is_halvex_client) {
        if (ok) cmd_okf(1, "%lld", static_cast<long long>(user_todo_file_time(cur_uid)));
        else cmd_ok(0, message);
        return;
    }
    tpl_set("message", message);
    cmd_todo();
}
