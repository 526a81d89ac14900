#include "cmd_search_user.h"

#include "cgilib.h"
#include "chan.h"
#include "cmd.h"
#include "cmd_admin.h"
#include "cmd_friend_edit.h"
#include "cmd_group.h"
#include "cmd_ugroup.h"
#include "cmd_ugroup_save.h"
#include "cmd_user.h"
#include "cmd_user_details.h"
#include "cmd_user_ref.h"
#include "cmd_wait.h"
#include "dmalloc.h"
#include "emsg.h"
#include "friends.h"
#include "hosts.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "lib_encode.h"
#include "mivra.h"
#include "slave_users.h"
#include "tpl.h"
#include "uinfo.h"
#include "user.h"
#include "user_rights.h"
#include "user_search.h"

#include <cctype>
#include <cstring>
#include <string>

int admin_user_search = 0;
user_search* search_results = nullptr;
user_list* search_friends_list = nullptr;

namespace {

int isup = 0, isdown = 0; // the next search moves one page
int from = 0;             // first result index of the search being shown
char sfor[101];           // the earlier page's search text

int page_size() {
    const int n = static_cast<int>(ini_get_int(INI_search_page_size));
    return n > 0 ? n : 50;
}

void r_search_user_cb(const char*) {
    const user_search* s = search_results;
    if (!s) return;
    int i = 0;
    char bf[5000];
    for (const uinfo* u = s->results; u; u = u->next, i++) {
        tpl_set_int("percent", i < s->page_size && s->scores ? s->scores[i] : 0);
        if (is_halvex_client) cmd_tpl_set_user_details2("user_details", u, halvex_client_version);
        if (admin_user_search) tpl_setf("user_ref", "%s&cmd=admin_user_modify&uid=%d", tpl_get("vref"), u->uid);
        else tpl_set("user_ref", cmd_user_page_link(bf, sizeof bf, u->hid, u->uid, uinfo_display(u)));
        tpl_set_int("c_i", from + i + 1);
        tpl_set_int("user_uid", u->uid);
        tpl_set_int("user_hid", u->hid);
        tpl_set("user_display", uinfo_display(u));
        tpl_set("user_host", hosts_get_info(u->hid));
        tpl_set("user_username", uinfo_gets(u, field_user));
        const bool details = cmd_can_view_details(u);
        tpl_set("user_fullname", details ? uinfo_gets(u, field_name) : "");
        tpl_set("user_city", details ? uinfo_gets(u, field_city) : "");
        tpl_set("user_country", details ? uinfo_gets(u, field_country) : "");
        tpl_set("user_email", details ? uinfo_gets(u, field_email) : "");
        tpl_set("user_status", state_text(u->state, u));
        tpl_set("user_pgroup", cmd_pgroup_text(u));
        tpl_set_on("is_friend", cur_local && user_is_friend(cur_uid, u->hid, u->uid, uinfo_display(u)));
        tpl_set_email(details ? u : nullptr);
        tpl_show_cb();
    }
}

void search_friends_cb(const char*) {
    int i = 1;
    char bf[5000];
    for (const user_list* e = search_friends_list; e; e = e->next, i++) {
        tpl_set_int("c_i", i);
        tpl_set_int("c_hid", e->hid);
        tpl_set_int("c_uid", e->id);
        tpl_set("c_display", cmd_friend_display(e, bf));
        tpl_set("user_ref", cmd_friend_ref(e));
        tpl_show_cb();
    }
}

} // namespace

void set_admin_user_search(int flag) { admin_user_search = flag; }

void cmd_set_search_is_up() { isup = 1; }

void cmd_set_search_is_down() { isdown = 1; }

void r_search_user(chan* c, int reset) {
    int start = form_find_int("from");
    if (reset && !form_value_specified("halvex_client_version") && !form_value_specified("v1")) start = 0;
    const int size = page_size();
    if (isup) start -= size;
    if (isdown) start += size;
    if (start < 0) start = 0;
    isup = isdown = 0;
    user_search* s = user_search_new();
    if (!s) {
        cmd_ok_lang(0, "Out of memory");
        return;
    }
    s->gid = form_find_int("gid");
    s->requester_chan = c ? c->id : 0;
    s->from = start;
    s->page_size = size;
    ncpy(s->search_for, form_find("search_for"), 4995);
    s->islocal = form_value_specified("islocal") || mivra_is_stand_alone();
    s->is_online_only = form_true("is_online_only");
    s->is_admin_only = form_true("is_admin_only");
    if (form_value_specified("second_search")) {
        s->age_from = form_find_int("age_from");
        s->age_to = form_find_int("age_to");
        s->gender = form_find_int("gender");
        s->ismatchall = form_true("ismatchall");
    } else {
        s->is_first_search = 1;
        s->islocal = 1;
    }
    s->sort_by = form_get_sort_by();
    if (admin_user_search && !form_value_specified("sort_by")) s->sort_by = 6;
    if (!s->islocal && mivra_isslave() && c) {
        // The master applies the searcher's own restrictions.
        char* text = slave_user_search_text(s, cur_hid, cur_uid);
        user_search_free(s);
        if (!text) {
            emsg("Could not convert user search to text\n");
            // The request is still answered, so that the caller does not hang.
            cmd_ok_lang(0, "Could not convert user search to text");
            return;
        }
        master_wait_command(c, 0, "user_search", text, r_search_user_wait_done, 0);
        return;
    }
    s->searcher_hid = cur_hid;
    s->searcher_uid = cur_uid;
    user_search_local(s);
    r_search_user_done(s);
}

int r_search_user_wait_done(int ok, int, int, const char* saved, const char* answer) {
    if (ok) {
        user_search* s = user_search_parse(answer ? answer : "", 1);
        if (!s) cmd_ok(0, "Could not parse search result\n");
        else r_search_user_done(s);
        return 1;
    }
    user_search* s = user_search_parse(saved ? slave_user_search_form(saved) : "", 1);
    if (!s) {
        cmd_ok(0, "Could not parse search request\n");
        return 1;
    }
    nsprintf(s->message, USER_SEARCH_TEXT - 1, lang_get("Could not perform a global search - %s (try again later)"),
             answer ? answer : "");
    uinfo_free_list(s->results);
    s->results = nullptr;
    s->num_results = s->tot_results = 0;
    s->isless = s->ismore = s->tomany = 0;
    r_search_user_done(s);
    return 1;
}

void r_search_user_cmd(chan* c, int reset, int admin) {
    const std::string action = form_find(admin ? "change_page" : "r_search_user");
    if (action == "page_down" || action == "page_up") {
        (action == "page_down" ? isdown : isup) = 1;
        reset = 0;
    } else if (action == "add_friends") {
        return r_friends_add(c);
    } else if (action == "add_ugroup") {
        return r_ugroup_adding(c, admin);
    } else if (action == "cancel_ugroup") {
        return cmd_get_ugroup(admin);
    } else if (action == "add_members") {
        return r_members_adding(c, admin);
    } else if (action == "cancel_members") {
        return r_members(c, admin);
    }
    r_search_user(c, reset);
}

void r_search_user_up(chan* c) {
    isup = 1;
    r_search_user(c, 0);
}

void r_search_user_down(chan* c) {
    isdown = 1;
    r_search_user(c, 0);
}

void r_search_user_done(user_search* s) {
    if (!s) return;
    from = s->from;
    tpl_set_int("from", s->from);
    tpl_set_if("isless", s->isless, "true");
    tpl_set_if("ismore", s->ismore, "true");
    tpl_set_int("num_results", s->num_results);
    if (s->tomany) {
        tpl_setf("tot_results", "%d+", s->tot_results);
        tpl_set("tomany", "true");
    } else {
        tpl_set_int("tot_results", s->tot_results);
    }
    tpl_set_int("results_from", s->from + 1);
    tpl_set_int("results_to", s->from + s->num_results);
    tpl_set_if("is_first_search", s->is_first_search, "true");
    tpl_set_if("isfirst", s->is_first_search, "true");
    const bool another = s->isless || s->ismore;
    char msg[5000];
    if (s->tot_results == 1 && !s->tomany) ncpy(msg, lang_get("There is 1 user matching your search"), 4999);
    else if (s->tomany)
        nsprintf(msg, 4999, lang_get("There are more than %d matching users. You should refine your search to find the others"),
                 s->tot_results);
    else nsprintf(msg, 4999, lang_get("There are %d matching users"), s->tot_results);
    if (!is_halvex_client && another) {
        char part[500];
        nsprintf(part, 499, lang_get(" (results %d to %d)"), s->from + 1, s->from + s->num_results);
        nstrcat(msg, part, 4999);
    }
    tpl_set(admin_user_search ? "search_message" : "message", msg);
    tpl_set_if("isresults", s->num_results > 0, "true");
    tpl_set_if("another_page", another, "true");
    if (s->num_results <= 0) tpl_set("error", s->message);
    tpl_set_checked("islocal", s->islocal);
    tpl_set_checked("is_online_only", s->is_online_only);
    tpl_set_checked("is_admin_only", s->is_admin_only);
    tpl_set_checked("ismatchall", s->ismatchall);
    if (s->gid > 0) {
        tpl_set_int("gid", s->gid);
        tpl_set("add_members", "true");
        tpl_set("add_either_members", "true");
        tpl_set_group_name(host_id(), s->gid);
    }
    if (form_value_specified("add_umembers")) {
        for (const char* name : {"ugid", "add_umembers", "group_title", "group_name"}) tpl_set(name, form_find(name));
        tpl_set("add_either_members", "true");
    }
    tpl_set("search_for", make_c_string(s->search_for));
    tpl_set_int("age_from", s->age_from);
    tpl_set_int("age_to", s->age_to);
    char name[64];
    if (s->gender >= 0 && s->gender <= 2) {
        nsprintf(name, sizeof name - 1, "t_gender_%d", s->gender);
        tpl_set(name, "selected");
    }
    nsprintf(name, sizeof name - 1, "sort_by_%d", s->sort_by);
    tpl_set(name, "selected");
    tpl_set_int("sort_by", s->sort_by);
    search_results = s;
    tpl_set_callback(r_search_user_cb);
    cmd_set_invite_ref();
    if (admin_user_search) {
        tpl_set("is_admin_config", "true");
        tpl_show("config_user_manage.htm");
    } else {
        tpl_show("search_user.htm");
    }
    search_results = nullptr;
    user_search_free(s);
}

void cmd_search_friends() {
    if (!local_check()) return;
    search_friends_list = user_get_sorted_friends(cur_uid);
    if (!search_friends_list) tpl_set("no_friends", "true");
    tpl_set_callback(search_friends_cb);
    tpl_show("search_friends.htm");
    search_friends_list = nullptr;
}

void cmd_set_invite_ref() {
    if (ini_true(INI_invite_users) && cur_local && cur_inf && user_can_invite_users(cur_inf))
        tpl_set_cmd("invite_ref", "cmd_invite_user", "%s", "");
}

void cmd_set_search_ref(const char* name, const char* word, const user_search* s) {
    if (!s) return;
    char gid[64] = "";
    if (s->gid > 0) nsprintf(gid, sizeof gid - 1, "&gid=%d", s->gid);
    const std::string words = ref_encode(s->search_for);
    auto on = [](int flag) { return flag ? "checked" : ""; };
    tpl_set_cmd(name, word,
                "&from=%d&islocal=%s%s&search_for=%s&age_from=%d&age_to=%d&gender=%d&ismatchall=%s&second_search="
                "true&is_online_only=%s",
                s->from, on(s->islocal), gid, words.c_str(), s->age_from, s->age_to, s->gender, on(s->ismatchall),
                on(s->is_online_only));
}

void r_search_user_old() {
    int start = form_find_int("from");
    if (isup) start -= page_size();
    if (isdown) start += page_size();
    if (start < 0) start = 0;
    isup = isdown = 0;
    from = start;
    tpl_set_int("from", start);
    tpl_set_if("isless", start > 0, "true");
    ncpy(sfor, form_find("search_for"), 100);
    for (char* p = sfor; *p; p++) *p = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
    tpl_set("search_for", sfor);
    tpl_set_callback(r_search_user_cb);
    cmd_set_invite_ref();
    tpl_show("search_user.htm");
}
