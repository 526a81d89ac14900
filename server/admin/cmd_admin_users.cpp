/*
 * Runs the users' own account, group, chat room and member commands for the administrator, mostly
 * by passing them a final 1. The handlers that answer a request call admin_begin first and stop
 * when it returns false. The two _num functions and cmd_admin_delete_groups make no check here, so
 * their callers must. Deletions look the group up through local_group and leave their outcome in
 * "message" for the list page that follows.
 */
#include "cmd_admin_users.h"

#include "cgilib.h"
#include "cmd.h"
#include "cmd_account.h"
#include "cmd_admin.h"
#include "cmd_chat_room.h"
#include "cmd_config.h"
#include "cmd_forum.h"
#include "cmd_group.h"
#include "cmd_group_members.h"
#include "cmd_item_del.h"
#include "cmd_search_user.h"
#include "cmd_user_form.h"
#include "common.h"
#include "emsg.h"
#include "group.h"
#include "lang.h"
#include "lib.h"
#include "tpl.h"
#include "uinfo.h"
#include "user.h"

#include <cstdlib>
#include <cstring>

namespace {

// The check every handler makes, then the values the administration menus read.
bool admin_begin() {
    // The check comes before any template value is set, so a refused caller gets none of the
    // settings. On false the handler must simply return.
    if (!cmd_root_check()) return false;
    cmd_set_config_short_variables();
    tpl_set("is_admin_page", "true");
    return true;
}

// This server's group gid, unless it is gone.
const gdat* local_group(int gid) {
    // A gid of zero or below never reaches the lookup, and a record still present but flagged
    // GF_DELETED gives null, so callers treat it like one that was never there.
    const gdat* g = gid > 0 ? group_getrec(host_id(), gid) : nullptr;
    return g && !gdat_flag(g, GF_DELETED) ? g : nullptr;
}

void groups_list(chan* c) {
    tpl_set("is_groups_page", "true");
    cmd_web_forums_list(c, 1);
}

// A chat room is a group: one deletion serves both pages.
void delete_one(chan* c) {
    const int gid = form_find_int("gid");
    const gdat* g = local_group(gid);
    // Logged before group_delete, while the record still gives the title.
    if (g) wmsg("Administrator deleting group %d (%s)\n", gid, gdat_just_title(g));
    const bool done = g && group_delete(host_id(), gid);
    tpl_set("message", lang_get(done ? "Group deleted" : "Group deletion failed"));
    groups_list(c);
}

void user_search_page(chan* c) {
    tpl_set("is_user_manage_page", "true");
    // The flag is on for this one call only; left set, it would still be there for whatever runs
    // next.
    set_admin_user_search(1);
    r_search_user_cmd(c, 1, 1);
    set_admin_user_search(0);
}

} // namespace

// r_setuser saves and then falls through to show the account's form again. r_delete_user ends on
// the search page, because there is no account left to show. Any other command only shows the form
// of uid.
void cmd_admin_user_modify_do(chan* c, int uid) {
    const std::string cmd = form_find("cmd");
    if (!admin_begin()) return;
    isroot = 1;
    tmsg("cmd_admin_user_modify_do()\n");
    if (cmd == "r_setuser") {
        if (!admin_setuser(c)) return;
        tpl_set("admin_message", lang_get("User details saved"));
    } else if (cmd == "r_delete_user") {
        // Tested from left to right: user_del runs only for a positive uid that is found on this
        // host, and anything else gives the failure message.
        const bool done = uid > 0 && uinfo_find(host_id(), uid, 0) && user_del(host_id(), uid);
        tpl_set("message", lang_get(done ? "User account successfully deleted" : "Failed to delete user account"));
        user_search_page(c);
        return;
    }
    // This copy belongs to the function and is released by uinfo_free at the end.
    uinfo* u = uid > 0 ? uinfo_find_dup(host_id(), uid, 0) : nullptr;
    if (!u) return cmd_ok_lang(0, "No such user");
    set_admin_user_search(1);
    cmd_user_setup(c, u, 0, 1, 1);
    set_admin_user_search(0);
    uinfo_free(u);
}

void cmd_admin_user_manage(chan* c) {
    if (admin_begin()) user_search_page(c);
}

void cmd_admin_user_modify(chan* c) { cmd_admin_user_modify_do(c, form_find_int("uid")); }

void cmd_admin_delete_groups() {
    dmsg("cmd_admin_delete_groups()\n");
    // Rows of other servers count in neither number. With three ticked rows, one live, one already
    // gone and one from another server, deleted is 1 and failed is 1.
    int deleted = 0, failed = 0;
    form_for_each_pair([&](const char* name, const char*) {
        const int row = cmd_ticked_row(name);
        if (row < 0) return;
        const int hid = atoi(form_findi("c_hid", row)), gid = atoi(form_findi("c_gid", row));
        if (hid != host_id()) return; // another server's group is its own server's to delete
        const gdat* g = local_group(gid);
        if (g) wmsg("Administrator deleting group %d (%s)\n", gid, gdat_just_title(g));
        if (g && group_delete(host_id(), gid)) deleted++;
        else failed++;
    });
    if (failed == 0) tpl_set("message", lang_stringf("Deleted %d group(s)", deleted));
    else tpl_set("message", lang_stringf("Deleted %d group(s). Failed to delete %d group(s)", deleted, failed));
}

void cmd_admin_groups(chan* c) {
    if (!admin_begin()) return;
    // The bulk deletion runs before the list is built, so the list and its message show the
    // result.
    if (!strcmp(form_find("cmd"), "delete_groups")) cmd_admin_delete_groups();
    groups_list(c);
}

void cmd_admin_new_group(chan* c) {
    if (admin_begin()) cmd_newgroup(c, 1);
}

void cmd_admin_edit_group_num(chan* c, int gid) { cmd_group_mod_num_do(c, gid, 1); }

void cmd_admin_edit_group(chan* c) {
    if (admin_begin()) cmd_admin_edit_group_num(c, form_find_int("gid"));
}

void cmd_admin_save_group_changes(chan* c) {
    if (!admin_begin()) return;
    // The form is shown again only after a successful save, with the gid that the save reports and
    // not the form's own field.
    if (r_newgroup_do(c, 1)) cmd_admin_edit_group_num(c, cmd_newgroup_get_gid());
}

void cmd_admin_delete_group(chan* c) {
    if (admin_begin()) delete_one(c);
}

void cmd_admin_new_chat(chan* c) {
    if (admin_begin()) cmd_newchat(c, 1);
}

void cmd_admin_edit_chat_num(chan* c, int gid) { cmd_chat_config_num(c, gid, 1); }

void cmd_admin_edit_chat(chan* c) {
    if (admin_begin()) cmd_admin_edit_chat_num(c, form_find_int("gid"));
}

void cmd_admin_save_chat_changes(chan* c) {
    if (admin_begin()) r_newchat(c, 1);
}

void cmd_admin_delete_chat(chan* c) {
    if (admin_begin()) delete_one(c);
}

void cmd_admin_members_add(chan* c) {
    if (!admin_begin()) return;
    // Set before the call, because the page is produced inside it.
    tpl_set("is_admin_members", "true");
    cmd_members_add(c, 1);
}

void cmd_admin_members_set(chan* c) {
    if (!admin_begin()) return;
    tpl_set("is_admin_members", "true");
    r_members_set(c, 1);
}

void cmd_admin_group_members(chan* c) {
    if (!admin_begin()) return;
    tpl_set("is_admin_members", "true");
    r_members(c, 1);
}
