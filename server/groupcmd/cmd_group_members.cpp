#include "cmd_group_members.h"

#include "cgilib.h"
#include "cmd.h"
#include "cmd_chat.h"
#include "cmd_group.h"
#include "cmd_item_del.h"
#include "cmd_search_user.h"
#include "emsg.h"
#include "group.h"
#include "hosts.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "lib_encode.h"
#include "member.h"
#include "recipients.h"
#include "safe.h"
#include "sub.h"
#include "tpl.h"
#include "user_rights.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int MAX_PAGE = 5000;
constexpr int MAX_WORDS = 10;
constexpr size_t MAX_SEARCH = 4999;

// The page of one request: its copies of the member records and how it was chosen.
std::vector<member> member_cb_list;
int member_cb_is_more = 0;
int member_page_num = 0;
int members_cb_admin = 0;
std::vector<std::string> search_words;
int search_match_all = 0;

std::string lower(const char* text) {
    std::string s = text ? text : "";
    for (char& ch : s) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    return s;
}

// The first words of the search text; further words are ignored.
void search_set(const char* text, int match_all) {
    search_words.clear();
    search_match_all = match_all;
    const std::string s = lower(text).substr(0, MAX_SEARCH);
    size_t at = 0;
    while (search_words.size() < MAX_WORDS) {
        at = s.find_first_not_of(" \t\r\n", at);
        if (at == std::string::npos) break;
        const size_t end = s.find_first_of(" \t\r\n", at);
        search_words.push_back(s.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end;
    }
}

bool search_matches(const member& m) {
    if (search_words.empty()) return true;
    char full[5000];
    const std::string fields[] = {lower(m.display), lower(m.email), lower(cmd_full_username(full, m.hid, m.uid))};
    int found = 0;
    for (const std::string& w : search_words) {
        bool hit = false;
        for (const std::string& f : fields) hit = hit || f.find(w) != std::string::npos;
        if (hit) found++;
        else if (search_match_all) return false;
    }
    return found > 0;
}

void collect(int gid) {
    r_members_cb_free();
    const int size = cmd_member_page_size();
    long skip = static_cast<long>(member_page_num) * size;
    if (!member_start(gid)) return;
    member m;
    while (member_next(&m)) {
        if (m.deleted || m.temp || !search_matches(m)) continue;
        if (skip > 0) {
            skip--;
        } else if (static_cast<int>(member_cb_list.size()) < size) {
            member_cb_list.push_back(m);
        } else {
            member_cb_is_more = 1;
        }
    }
    member_end();
}

int client_gets_lines() { return is_halvex_client && halvex_client_version >= lib_version_to_int("2.4h"); }

void hprintf_members() {
    hprintf("result success\r\n");
    char display[5000], email[5000], full[5000], full_enc[5000];
    for (const member& m : member_cb_list) {
        hprintf("gmem %d:%d:%s:%s:%s:%d:%d:%d:%d:%d:%d:%d:%d:\r\n", m.hid, m.uid, lib_string_encode2(m.display, display),
                lib_string_encode2(m.email, email), lib_string_encode2(cmd_full_username(full, m.hid, m.uid), full_enc),
                static_cast<signed char>(m.banned), static_cast<signed char>(m.sendmail),
                static_cast<signed char>(m.can_post), static_cast<signed char>(m.can_add),
                static_cast<signed char>(m.can_mod), static_cast<signed char>(m.moderator),
                static_cast<signed char>(m.send_im), static_cast<signed char>(m.auto_open));
    }
    if (member_cb_is_more) hprintf("next_page %d\r\n", member_page_num + 1);
}

// The ticked rows of the form ("c_i_N"), in row order.
std::vector<int> ticked_rows() {
    std::vector<int> rows;
    form_for_each_pair([&](const char* name, const char*) {
        const int row = cmd_ticked_row(name);
        if (row >= 0) rows.push_back(row);
    });
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// A local group's record, else the translated failure with the group's key.
const gdat* group_or_fail(int gid, const char* english_fmt) {
    const gdat* g = group_getrec_fast(host_id(), gid);
    if (g && !gdat_flag(g, GF_DELETED)) return g;
    cmd_ok_langf(0, english_fmt, host_id(), gid);
    return nullptr;
}

// The group when the current user may add its members (always with admin);
// else null with the refusal shown.
const gdat* group_to_change(int gid, int admin, const char* not_found_fmt, const char* refusal) {
    const gdat* g = group_or_fail(gid, not_found_fmt);
    if (!g || admin || member_can_add(gid, cur_hid, cur_uid)) return g;
    cmd_ok(0, refusal);
    return nullptr;
}

// Users of other servers only join world-wide groups; 0 with the refusal shown.
int row_allowed(int worldwide, int hid) {
    if (worldwide || hid == host_id()) return 1;
    cmd_ok_lang(0, "You can't add non-local users to a discussion group that does not have the 'world-wide' "
                   "property on.");
    return 0;
}

// The address a row gives: a local user's own, never one typed into the form.
const char* row_email(int hid, int uid, const char* typed) { return hid == host_id() ? user_email(hid, uid) : typed; }

int row_switch(const char* name, int row) { return *form_findi(name, row) ? 1 : 0; }

} // namespace

int cmd_member_page_size() {
    const int64_t n = ini_get_int(INI_members_page_size);
    return static_cast<int>(std::clamp<int64_t>(n, 1, MAX_PAGE));
}

void r_members_cb_prepare() { collect(form_find_int("gid")); }

void r_members_cb_free() {
    member_cb_list.clear();
    member_cb_list.shrink_to_fit();
    member_cb_is_more = 0;
}

void r_members_cb(const char*) {
    int i = 0;
    for (const member& m : member_cb_list) {
        if (!members_cb_admin) {
            tpl_setf("user_ref", "%s?cmd=user_list&hid=%d&uid=%d&tok=%s&display=%s", hosts_get(cur_hid), m.hid, m.uid,
                     cur_token, ref_encode(m.display));
        } else if (m.hid == host_id() && m.uid >= 1) {
            tpl_setf("user_ref", "%s&cmd=admin_user_modify&uid=%d", tpl_get("vref"), m.uid);
        } else {
            tpl_set("user_ref", "");
        }
        tpl_set("user_display", m.display);
        tpl_set("user_email", m.email);
        tpl_set_int("uid", m.uid);
        tpl_set_int("hid", m.hid);
        tpl_setf("user_info", "%d:%d:%s", m.hid, m.uid, m.display);
        tpl_set_int("c_i", i++);
        tpl_set_checked("c_post_checked", m.can_post);
        tpl_set_checked("c_add_checked", m.can_add);
        tpl_set_checked("c_mod_checked", m.can_mod);
        tpl_set_checked("c_ban_checked", m.banned);
        tpl_set_checked("c_email_checked", m.sendmail);
        tpl_set_checked("c_im_checked", m.send_im);
        tpl_set_checked("c_auto_open_checked", m.auto_open);
        tpl_set_checked("c_moderate_checked", m.moderator);
        tpl_show_cb();
        tpl_set("didone", "true");
    }
}

void r_members(chan* c, int admin) {
    members_cb_admin = admin;
    if (admin) tpl_set("is_admin_members", "true");
    int gid = form_find_int("gid");
    if (!*form_find("gid")) {
        cmd_newgroup_set_gid(-1);
        if (!r_newgroup_do(c, admin)) return;
        gid = cmd_newgroup_get_gid();
    }
    cmd_tpl_reset();
    if (gid >= 0) tpl_set_int("gid", gid);
    if (const gdat* g = group_getrec_fast(host_id(), gid)) {
        char title[sizeof g->title];
        ncpy(title, g->title, sizeof title - 1);
        if (!gdat_flag(g, GF_GROUP)) {
            tpl_set("ischat", "true");
            tpl_set("group_mod_cmd", "cmd_chat_config");
            if (!admin && !chat_check(gid)) return;
        } else {
            tpl_set("isgroup", "true");
            tpl_set("group_mod_cmd", "cmd_group_mod");
            if (!admin && !disc_check(gid)) return;
        }
        tpl_set("group", title);
    }
    member_settings_do(gid, admin);

    member_page_num = std::max(0, form_find_int("page_num"));
    const char* search_for = form_find("search_for");
    tpl_set("search_for", search_for);
    search_set(search_for, form_def("match_all"));
    collect(gid);
    if (member_cb_is_more) tpl_set_int("next_page", member_page_num + 1);
    if (member_page_num > 0) tpl_set_int("previous_page", member_page_num - 1);
    tpl_set_on("is_other_pages", member_page_num > 0 || member_cb_is_more);
    if (!member_cb_list.empty()) tpl_set("is_matching_members", "true");
    else if (*search_for) tpl_set("no_members_match", "true");
    else tpl_set("no_members", "true");
    tpl_set_int("page_num", member_page_num + 1);
    tpl_set_callback(r_members_cb);
    tpl_set_checked("match_all", search_match_all);

    if (client_gets_lines()) hprintf_members();
    else tpl_show2(admin ? "config_members.htm" : "members.htm");
    r_members_cb_free();
}

void r_members_new(chan* c) { r_members(c, 0); }

void r_members_adding(chan* c, int admin) {
    const int gid = form_find_int("gid");
    const gdat* g = group_to_change(gid, admin, "Can't find that group (%d,%d)",
                                    lang_get("You aren't allowed to add users to this group"));
    if (!g) return;
    if (admin) tpl_set("is_admin_members", "true");
    const int worldwide = group_isworldwide(g);
    for (int row : ticked_rows()) {
        const int hid = atoi(form_findi("c_hid", row)), uid = atoi(form_findi("c_uid", row));
        if (!row_allowed(worldwide, hid)) return;
        const char* display = form_findi("c_display", row);
        imsg("Adding member %d:%d:%s\n", hid, uid, display);
        member_local_default(gid, hid, uid, display, row_email(hid, uid, form_findi("c_email", row)), 0, 0, 0, 0, 1);
        sub_do(hid, uid, host_id(), gid, member_sendmail(gid, hid, uid), member_send_im(gid, hid, uid),
               member_auto_open(gid, hid, uid), !member_issub(gid, hid, uid), -1);
    }
    r_members(c, admin);
}

void r_members_set(chan* c, int admin) {
    const int gid = form_find_int("gid");
    const gdat* g = group_to_change(gid, admin, "Can't Find that group (%d,%d)",
                                    lang_get("You aren't allowed to modify members of this group"));
    if (!g) return;
    const int is_chat = !gdat_flag(g, GF_GROUP);
    const int change_group = admin || member_can_mod(gid, cur_hid, cur_uid);
    const int moderate = admin || member_can_moderate(gid, cur_hid, cur_uid);
    const int worldwide = group_isworldwide(g);
    for (int row : ticked_rows()) {
        const int hid = atoi(form_findi("c_hid", row)), uid = atoi(form_findi("c_uid", row));
        if (!row_allowed(worldwide, hid)) return;
        const int was_mod = admin || member_can_mod(gid, hid, uid);
        const int was_moderator = admin || member_can_moderate(gid, hid, uid);
        const int was_add = admin || member_can_add(gid, hid, uid);
        const int was_auto_open = member_is_auto_open(gid, hid, uid);
        // Only those who may change the group change its managers.
        if (!change_group && was_mod && was_add) {
            imsg("Disallowing access changes to group admin user\n");
            continue;
        }
        const char* display = form_findi("c_display", row);
        const char* email = row_email(hid, uid, form_findi("c_user_email", row));
        const int sendmail = row_switch("c_email", row), send_im = row_switch("c_im", row);
        const int del = row_switch("c_del", row);
        const int mod = change_group ? row_switch("c_mod", row) : was_mod;
        const int moderator = moderate ? row_switch("c_moderate", row) : was_moderator;
        const int auto_open = (admin || isroot) ? row_switch("c_auto_open", row) : was_auto_open;
        if (!member_local(gid, hid, uid, display, email, sendmail, send_im, auto_open, del, row_switch("c_post", row),
                          row_switch("c_add", row), mod, row_switch("c_ban", row), moderator))
            continue;
        imsg("do sub now\n");
        const int ended = del || !member_issub(gid, hid, uid);
        sub_do(hid, uid, host_id(), gid, sendmail, send_im, auto_open, ended, -1);
    }
    if (is_halvex_client) {
        tpl_show2("success.htm");
        return;
    }
    tpl_set("gid", form_find("gid"));
    tpl_set("hid", form_find("hid"));
    tpl_set("msg", is_chat ? lang_get("Chat Members Details Saved") : lang_get("Group Members Details Saved"));
    r_members(c, admin);
}

void cmd_members_add(chan* c, int admin) {
    tpl_set("add_members", "true");
    tpl_set("add_either_members", "true");
    tpl_set("gid", form_find("gid"));
    if (!admin && !member_can_add(form_find_int("gid"), cur_hid, cur_uid)) {
        cmd_ok_lang(0, "You aren't allowed to add users to this group");
        return;
    }
    if (admin) set_admin_user_search(1);
    r_search_user(c, 1);
    if (admin) set_admin_user_search(0);
}

void cmd_group_ban_user(chan*) {
    const int gid = form_find_int("gid");
    if (!group_to_change(gid, 0, "Can't Find that group (%d,%d)",
                         lang_get("You aren't allowed to modify members of this group")))
        return;
    const int hid = form_find_int("user_hid"), uid = form_find_int("user_uid");
    if (member_can_mod(gid, hid, uid)) {
        cmd_ok_lang(0, "You can't ban group administrators");
        return;
    }
    if (member_local_ban(gid, hid, uid, form_find("user_display"))) cmd_ok(1, "OK");
    else cmd_ok(0, "Failed to ban user");
}
