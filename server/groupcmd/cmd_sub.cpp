#include "cmd_sub.h"

#include "cgilib.h"
#include "cmd.h"
#include "cmd_client.h"
#include "cmd_group.h"
#include "cmd_group_list.h"
#include "cmd_group_search.h"
#include "cmd_item_del.h"
#include "cmd_main.h"
#include "cmd_ugroup_list.h"
#include "common.h"
#include "dmalloc.h"
#include "emsg.h"
#include "group.h"
#include "hosts.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "member.h"
#include "safe.h"
#include "slave.h"
#include "sub.h"
#include "tpl.h"
#include "user_prefs.h"
#include "user_rights.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <utility>
#include <vector>

namespace {

constexpr int SUB_LIST_MAX = 5000;

// The list of one request: copies of the subscriptions and of their group
// records, side by side.
struct {
    sub* subs[SUB_LIST_MAX];
    gdat* groups[SUB_LIST_MAX];
    int size;
    int chats_from; // first chat room after sorting
} L;

int in_list(int hid, int gid) {
    for (int i = 0; i < L.size; i++)
        if (L.subs[i]->hid == hid && L.subs[i]->gid == gid) return 1;
    return 0;
}

int add_entry(const sub* s, const gdat* g) {
    if (L.size >= SUB_LIST_MAX) return 0;
    sub* sc = static_cast<sub*>(d_malloc(sizeof(sub)));
    gdat* gc = static_cast<gdat*>(d_malloc(sizeof(gdat)));
    if (!sc || !gc) {
        d_free(sc);
        d_free(gc);
        return 0;
    }
    *sc = *s;
    gdat_copy(gc, g);
    L.subs[L.size] = sc;
    L.groups[L.size] = gc;
    L.size++;
    return 1;
}

int kind_used(const gdat* g) { return group_ischat(g) ? cmd_use_chat_rooms() : cmd_use_discussions(); }

int client_at_least(const char* version) {
    return is_halvex_client && halvex_client_version >= lib_version_to_int(version);
}

// Every other group the user may read, with a blank subscription.
void add_readable_groups(int uid) {
    if (!group_search_start("", nullptr, 0)) return;
    char title[100];
    int hid = 0, gid = 0;
    while (L.size < SUB_LIST_MAX) {
        const gdat* g = group_search_next(title, &hid, &gid, 1, 1, 0, 0);
        if (!g) break;
        if (!hosts_exists(hid) || !kind_used(g)) continue;
        if (hid == host_id() && !member_can_read2(g, cur_hid, uid)) continue;
        if (in_list(hid, gid)) continue;
        sub blank{};
        blank.hid = hid;
        blank.gid = gid;
        add_entry(&blank, g);
    }
    group_search_end();
}

const char* checked(int on) { return on ? "checked" : ""; }

// The values of one entry for browsers and older clients.
void set_entry_values(const sub* s, const gdat* g, int index) {
    tpl_set_int("c_i", index);
    tpl_set_int("sub_i", index);
    tpl_set_int("hid", s->hid);
    tpl_set_int("gid", s->gid);
    tpl_set_int("group_hid", s->hid);
    tpl_set_int("group_gid", s->gid);
    tpl_set("group_total", cmd_group_get_num_items(g));
    tpl_set("group_new", cmd_group_get_num_new(g, s->last_item));
    tpl_set("group_nonline", group_get_num_users(g));
    tpl_set("last_post", group_last_post(g));
    tpl_set_on("is_moderated", gdat_flag(g, GF_MODERATED));
    tpl_set_on("is_encrypted", gdat_is_encrypted(g));
    tpl_set_on("is_local_group", s->hid == host_id());
    if (is_halvex_client) {
        tpl_set("email_checked", s->sendmail ? "1" : "0");
        tpl_set("im_checked", s->send_im ? "1" : "0");
        tpl_set("auto_open_checked", s->auto_open ? "1" : "0");
    } else {
        tpl_set("email_checked", checked(s->sendmail));
        tpl_set("im_checked", checked(s->send_im));
        tpl_set("auto_open_checked", checked(s->auto_open));
    }
}

void set_links(const sub* s, const gdat* g) {
    const std::string base = hosts_get(s->hid);
    tpl_set("post_ref", "");
    if (group_ischat(g)) {
        tpl_set("is_chatroom", "1");
        tpl_set("chatroom", "true");
        tpl_set("isgroup", "");
        const char* ref = stringf("%s?cmd=chat_list&gid=%d&hid=%d&tok=%s", base.c_str(), s->gid, s->hid, cur_token);
        tpl_set("group_ref", ref);
        tpl_set("group_ref2", ref);
    } else {
        tpl_set("is_chatroom", "0");
        tpl_set("chatroom", "");
        tpl_set("isgroup", "true");
        if (s->hid != host_id() || member_can_post(s->gid, cur_hid, cur_uid))
            tpl_setf("post_ref", "%s?cmd=cmd_post&gid=%d&tok=%s", base.c_str(), s->gid, cur_token);
        tpl_setf("group_ref", "%s?cmd=group_list&gid=%d&hid=%d&tok=%s", base.c_str(), s->gid, s->hid, cur_token);
        tpl_setf("group_ref2", "%s?cmd=group_items&gid=%d&hid=%d&tok=%s", base.c_str(), s->gid, s->hid,
                 cur_token);
    }
    const char* nntp = ini_true(INI_show_nntp_names) ? group_nntp_ref(g) : nullptr;
    tpl_set("group_nntp_ref", nntp ? nntp : "");
}

void ugroup_rows(const char*) { cmd_ugroup_list_cb(); }

// 1 when the subscription may change: a group the user may subscribe to, or
// the ending of one he holds (also of a group he may no longer read).
int may_change(int hid, int gid, int del) {
    if (cmd_may_subscribe(hid, gid)) return 1;
    if (!del) return 0;
    sub_node* list = sub_get(cur_uid);
    const sub_node* n = sub_find(list, hid, gid);
    const int held = n && !n->rec.delete_it;
    sub_free_maybe(cur_uid, list);
    return held;
}

// The subscription and the matching membership; 0 (nothing made) when refused.
int change_sub(int hid, int gid, int email, int im, int auto_open, int del, int membership_always) {
    if (!may_change(hid, gid, del)) {
        imsg("User %d may not subscribe to group %d:%d\n", cur_uid, hid, gid);
        return 0;
    }
    const int changed = sub_do(cur_hid, cur_uid, hid, gid, email, im, auto_open, del, -1);
    if (changed || membership_always)
        member_do_default(hid, gid, cur_hid, cur_uid, cur_display ? cur_display : "", user_email(cur_hid, cur_uid),
                          email, im, auto_open, del, 0);
    return 1;
}

} // namespace

int sub_compare(const gdat* a, const gdat* b) {
    const int ca = group_ischat(a), cb = group_ischat(b);
    if (ca && !cb) return 0;
    if (cb && !ca) return 1;
    return strcasecmp(gdat_just_title(a), gdat_just_title(b)) <= 0 ? 1 : 0;
}

int sub_list_sort() {
    L.chats_from = 0;
    for (int i = 0; i < L.size; i++) {
        int best = i;
        for (int j = i + 1; j < L.size; j++)
            if (sub_compare(L.groups[j], L.groups[best])) best = j;
        std::swap(L.subs[i], L.subs[best]);
        std::swap(L.groups[i], L.groups[best]);
        if (!group_ischat(L.groups[i])) L.chats_from = i + 1;
    }
    return 1;
}

int create_sub_list() {
    free_sub_list();
    const int uid = cur_uid;
    const int client = is_halvex_client;
    sub_node* list = sub_get(uid);
    for (const sub_node* n = list; n && L.size < SUB_LIST_MAX; n = n->next) {
        const sub* s = &n->rec;
        if (s->delete_it || !hosts_exists(s->hid)) continue;
        const gdat* g = group_getrec(s->hid, s->gid);
        if (!g) continue;
        if (!client && !kind_used(g)) continue;
        add_entry(s, g);
    }
    sub_free_maybe(uid, list);
    if (!ini_true(INI_show_find_groups)) add_readable_groups(uid);
    imsg("sub_list_size=%d\n", L.size);
    sub_list_sort();
    if (L.chats_from == 0) tpl_set("no_discussions", "true");
    if (L.chats_from == L.size) tpl_set("no_chatrooms", "true");
    return L.size;
}

void free_sub_list() {
    for (int i = 0; i < L.size; i++) {
        d_free(L.subs[i]);
        d_free(L.groups[i]);
        L.subs[i] = nullptr;
        L.groups[i] = nullptr;
    }
    L.size = 0;
    L.chats_from = 0;
}

const char* sub_group_data_line(const gdat* g, int hid, int gid, int sendmail, int send_im, int auto_open,
                                int last_item, int version) {
    static std::string line;
    auto at_least = [version](const char* v) { return version >= lib_version_to_int(v); };
    auto field = [](int v) { return std::to_string(v) + ":"; };
    const int local_rights = cur_local && hid == host_id();
    line = field(group_ischat(g) ? 1 : 0) + field(hid) + field(gid) + field(sendmail ? 1 : 0);
    if (at_least("2.4c")) line += field(gdat_is_encrypted(g) ? 1 : 0);
    if (at_least("1.5d")) line += field(send_im ? 1 : 0);
    if (at_least("2.6b")) line += field(auto_open ? 1 : 0);
    if (at_least("2.1n")) line += field(slave_encode_last_post(g));
    if (at_least("1.5i")) {
        line += field(local_rights && cur_inf && user_can_modify_every_group_users(cur_inf) ? 1 : 0);
        line += field(local_rights && cur_inf && user_can_modify_every_group(cur_inf) ? 1 : 0);
    }
    auto bounded = [](const char* text) { return std::string(text, strnlen(text, 999)); };
    line += bounded(cmd_group_get_num_items(g)) + ":";
    line += bounded(cmd_group_get_num_new(g, last_item)) + ":";
    line += bounded(group_get_num_users(g)) + ":";
    line += bounded(gdat_just_title(g));
    if (ini_true(INI_show_nntp_names)) {
        const char* news = gdat_nntp_name(g);
        if (*news) line += " (" + bounded(news) + ")";
    }
    return line.c_str();
}

void r_sub_cb2(int discussions, int chats) {
    const int from = discussions ? 0 : L.chats_from;
    const int to = chats ? L.size : L.chats_from;
    const int lines = client_at_least("1.1r");
    int index = from;
    for (int i = from; i < to; i++) {
        const sub* s = L.subs[i];
        const gdat* g = L.groups[i];
        if (!s || !g || s->delete_it) continue;
        tpl_set("group_data", "");
        if (!lines) {
            set_entry_values(s, g, index);
        } else {
            tpl_set("group_data", "true");
            tpl_set("group_data", sub_group_data_line(g, s->hid, s->gid, s->sendmail, s->send_im, s->auto_open,
                                                      s->last_item, halvex_client_version));
        }
        tpl_set("group_host", hosts_get_info(s->hid));
        cmd_tpl_host_set(s->hid);
        tpl_set_gdat_name(g);
        set_links(s, g);
        tpl_show_cb();
        tpl_set("at_least_one_group", "true");
        index++;
    }
}

void r_sub_cb(const char*) { r_sub_cb2(1, 1); }

void r_sub_cb3(const char*) { r_sub_cb2(1, 0); }

void r_sub_cb4(const char*) { r_sub_cb2(0, 1); }

void cmd_sub_data(chan* c, int login) {
    if (!local_check()) return;
    cmd_s_info(c, 0, login);
    tpl_set_callback_sub(r_sub_cb);
    if (client_at_least("1.1r")) {
        tpl_set("is_ugroups", "true");
        tpl_set_callback2(ugroup_rows);
    }
    create_sub_list();
    tpl_show2("sub_data.htm");
    free_sub_list();
}

void cmd_check_show_groups() {
    if (!form_def("show_groups")) return;
    imsg("show_groups\n");
    tpl_set("show_groups", "true");
    cmd_tpl_set_item_target();
    tpl_set_callback_sub(r_sub_cb);
    tpl_set_callback3(r_sub_cb3);
    tpl_set_callback4(r_sub_cb4);
    if (!create_sub_list()) tpl_set("no_groups", "true");
}

void cmd_check_show_groups_done() {
    if (form_def("show_groups")) free_sub_list();
}

void cmd_main2(chan*) {
    cmd_tpl_standard_set();
    const char* home = hosts_get_local();
    tpl_setf("friends_ref", "%s?cmd=cmd_friends&tok=%s", home, cur_token);
    tpl_setf("friends2_ref", "%s?cmd=cmd_friends2&tok=%s", home, cur_token);
    tpl_set_on("friends_window", user_value_true(cur_uid, "friends_window"));
    tpl_set_on("menu_at_top", user_value_true(cur_uid, "menu_at_top"));
    tpl_set_on("friends_frame", user_value_true(cur_uid, "friends_frame") && cmd_use_instant_messages());
    cmd_check_show_groups();
    tpl_set("menu_frame", "true");
    tpl_show2("main_frame2.htm");
    cmd_check_show_groups_done();
}

void cmd_sub_set(chan*) {
    const int hid = form_find_int("hid"), gid = form_find_int("gid");
    if (!change_sub(hid, gid, form_find_int("email"), form_find_int("im"), form_find_int("auto_open"),
                    form_find_int("del"), 1)) {
        cmd_ok_lang(0, "You aren't allowed to do that");
        return;
    }
    cmd_ok_lang(1, "Change OK");
}

void cmd_sub_save(chan*) {
    if (!local_check()) return;
    struct row {
        int hid, gid, del, email, im, auto_open;
    };
    std::vector<row> rows;
    const char *name = nullptr, *value = nullptr;
    form_get_pair_init();
    while (form_get_next_pair_fast(&name, &value)) {
        const int i = cmd_ticked_row(name);
        if (i < 0) continue;
        rows.push_back({atoi(form_findi("c_hid", i)), atoi(form_findi("c_gid", i)), form_findi("c_delete", i)[0] ? 1 : 0,
                        form_findi("c_email", i)[0] ? 1 : 0, form_findi("c_im", i)[0] ? 1 : 0,
                        form_findi("c_auto_open", i)[0] ? 1 : 0});
    }
    for (const row& r : rows) {
        imsg("Found sub %d:%d set to email %d del %d\n", r.hid, r.gid, r.email, r.del);
        change_sub(r.hid, r.gid, r.email, r.im, r.auto_open, r.del, 0);
    }
    if (is_halvex_client) cmd_ok_lang(1, "OK");
    else cmd_show_subscribed_groups();
}

void cmd_update_sub_email(int uid, const char* display, const char* email) {
    struct held {
        int hid, gid, sendmail, send_im, auto_open;
    };
    std::vector<held> subs;
    sub_node* list = sub_get(uid);
    for (const sub_node* n = list; n; n = n->next)
        if (!n->rec.delete_it) subs.push_back({n->rec.hid, n->rec.gid, n->rec.sendmail, n->rec.send_im, n->rec.auto_open});
    sub_free_maybe(uid, list);
    for (const held& s : subs)
        member_do_default(s.hid, s.gid, host_id(), uid, display, email, s.sendmail, s.send_im, s.auto_open, 0, 0);
}
