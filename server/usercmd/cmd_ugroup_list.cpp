/*
 * Serves the groups in a user's own list and lets him list, save, join, search and write to them.
 * The list is read from storage for each request, changed in memory and written back through
 * save_own_list, while ugroup_member_set passes membership changes on to the group. Pages are
 * filled in two steps: the command sets the page values and a row callback, and the template then
 * calls back for the rows. The list callback reads the list afresh, whereas the search callback
 * depends on results held in S while the page is shown.
 */
#include "cmd_ugroup_list.h"

#include "cgilib.h"
#include "cmd.h"
#include "cmd_admin.h"
#include "cmd_config.h"
#include "cmd_msg.h"
#include "cmd_ugroup.h"
#include "emsg.h"
#include "friends.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "lib_encode.h"
#include "recipients.h"
#include "safe.h"
#include "tpl.h"
#include "ugroup.h"
#include "ugroup_filter.h"
#include "ugroup_rights.h"
#include "user_list.h"
#include "user_rights.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Caps how far paging can go, whatever offset the form sends.
constexpr int MAX_SEARCH_START = 1000;

int bit(int flags, int b) { return ugroup_flag(flags, b); }
// b is a bit number. With flags 5, turning bit 1 on gives 7; turning bit 0 off again gives 6.
int with_bit(int flags, int b, int on) { return on ? flags | (1 << b) : flags & ~(1 << b); }

int is_personal(const user_list* e) { return bit(e->flags, UMEMBER_PERSONAL); }

// Saves the current user's own list; a failed write is answered, not passed over.
int save_own_list(const user_list* list) {
    // On 0 the user has already been answered, so callers just return and must not send a second
    // reply.
    if (user_ugroups_save(cur_uid, list)) return 1;
    imsg("Can't save the user groups of user %d\n", cur_uid);
    cmd_ok_lang(0, "Your list of user groups could not be saved");
    return 0;
}

// Rows of the list page: personal groups first, then the others.
void list_rows(const char*) { cmd_ugroup_list_cb(); }

// The search results while the page is shown.
struct search_state {
    // Owned here, and valid only while cmd_ugroup_search shows its page.
    user_list* results = nullptr;
    int admin = 0;
};
search_state S;

void search_rows(const char*) { cmd_ugroup_search_cb(); }

} // namespace

void cmd_ugroups() { cmd_ok(0, "Not implemented"); }

void cmd_ugroup_list() {
    if (!local_check()) return;
    user_list* list = user_ugroups_read(cur_uid);
    int personal = 0, publics = 0;
    // Counted before the page is shown, because the page values must be known before the callback
    // makes the rows. Entries without UMEMBER_CAN_SEE are left out here as in the callback.
    for (const user_list* e = list; e; e = e->next) {
        if (!bit(e->flags, UMEMBER_CAN_SEE)) continue;
        if (is_personal(e)) personal++;
        else publics++;
    }
    user_friends_free(list);
    if (personal) {
        tpl_set("is_personal_ugroups", "true");
        tpl_set("is_ugroups", "true");
    }
    if (publics) {
        tpl_set("is_public_ugroups", "true");
        tpl_set("is_ugroups", "true");
    }
    tpl_set_callback(list_rows);
    tpl_set("is_ugroup_list", "true");
    tpl_show2("ugroup_list.htm");
}

// Walks the list twice to put personal groups first without sorting it. For a list of public A,
// personal B and public C the rows are B, A, C, numbered 1 to 3.
int cmd_ugroup_list_cb() {
    // The form may name one group, which is then marked as selected.
    const int sel_hid = form_find_int("hid"), sel_ugid = form_find_int("ugid");
    user_list* list = user_ugroups_read(cur_uid);
    int row = 0;
    for (int pass = 0; pass < 2; pass++) {
        const int want_personal = pass == 0;
        int first = 1;
        for (const user_list* e = list; e; e = e->next) {
            // Comparing with want_personal works only while is_personal gives exactly 0 or 1.
            if (!bit(e->flags, UMEMBER_CAN_SEE) || is_personal(e) != want_personal) continue;
            // A group of another host needs a link to that host; when none can be made, the row is
            // left out.
            if (e->hid == host_id()) tpl_set_cmd("ugroup_ref", "cmd_get_ugroup", "&ugid=%d", e->id);
            else if (!tpl_set_cmd2(e->hid, "ugroup_ref", "cmd_get_ugroup", "&ugid=%d", e->id)) continue;
            tpl_set_checked("is_first_personal_ugroup", want_personal && first);
            tpl_set_checked("is_first_public_ugroup", !want_personal && first);
            // Cleared only once a row is certain. If the first group is skipped for want of a
            // link, the next one still counts as first.
            first = 0;
            tpl_set("ugroup_name", e->display ? e->display : "");
            tpl_set_int("c_i", ++row);
            tpl_set_int("hid", e->hid);
            cmd_tpl_host_set(e->hid);
            tpl_set_int("ugid", e->id);
            tpl_set_checked("u_receive", bit(e->flags, UMEMBER_RECEIVE));
            tpl_set_checked("is_receive", bit(e->flags, UMEMBER_RECEIVE));
            tpl_set_checked("can_change_receive", bit(e->flags, UMEMBER_CAN_CHANGE_RECEIVE));
            tpl_set_checked("can_send", bit(e->flags, UMEMBER_CAN_SEND_TO));
            tpl_set_checked("is_public", !is_personal(e));
            tpl_set_checked("is_personal", is_personal(e));
            // uhid carries the group's host, under the name that cmd_ugroup_send reads.
            tpl_set_cmd("send_ref", "cmd_ugroup_send", "&uhid=%d&ugid=%d", e->hid, e->id);
            tpl_set_checked("selected", e->hid == sel_hid && e->id == sel_ugid);
            tpl_show_cb();
        }
    }
    user_friends_free(list);
    return row;
}

// Applies each "c_i_N" row to the matching entry, tells the group of each change, then stores the
// list once at the end.
void cmd_ugroup_list_save() {
    if (!local_check()) return;
    user_list* list = user_ugroups_read(cur_uid);
    const char *name = nullptr, *value = nullptr;
    bool told_all = true;
    form_get_pair_init();
    while (form_get_next_pair_fast(&name, &value)) {
        if (strncmp(name, "c_i_", 4)) continue;
        // The number follows the four characters of "c_i_": "c_i_3" gives 3, and the row's other
        // fields are then looked up with that number.
        const int n = atoi(name + 4);
        user_list* e = user_list_find(list, atoi(form_findi("c_hid", n)), atoi(form_findi("c_ugid", n)));
        // The form can change groups that are already in the user's list, but can't add one.
        if (!e) continue;
        int flags = e->flags;
        // Deleting just hides the entry. It stays in the list with its other flags, which lets
        // cmd_ugroup_join2 bring it back later.
        if (form_findi("c_delete", n)[0]) flags = with_bit(flags, UMEMBER_CAN_SEE, 0);
        if (bit(flags, UMEMBER_CAN_CHANGE_RECEIVE))
            flags = with_bit(flags, UMEMBER_RECEIVE, form_findi("c_receive", n)[0] != 0);
        // An unchanged row costs no message to the group.
        if (flags == e->flags) continue;
        // A change the group's server could not be told of (its queue not
        // stored) is not kept in the own list either.
        if (ugroup_member_set(e->hid, e->id, cur_display, cur_hid, cur_uid, flags)) e->flags = flags;
        else told_all = false;
    }
    // Saved even when some group could not be told, so that the changes which did get through are
    // kept.
    const int saved = save_own_list(list);
    user_friends_free(list);
    if (!saved) return;
    // Reported as a failure although the list was written, because at least one requested change
    // was left out.
    if (!told_all) {
        imsg("Can't tell the servers of all user groups of user %d\n", cur_uid);
        cmd_ok_lang(0, "Your list of user groups could not be saved");
        return;
    }
    if (is_halvex_client) cmd_ok_lang(1, "Saved");
    else cmd_ugroup_list();
}

void cmd_ugroup_send() {
    const int filter = form_def("to_filter") ? form_find_int("to_filter")
                                             : static_cast<int>(ini_get_int(INI_default_ugroup_filter_index));
    cmd_ugroup_send2(form_find_int("uhid"), form_find_int("ugid"), filter);
}

// A local group is checked against its own record, a group of another host against the entry in
// the user's list. Example for the filter: 9 becomes 5 and presets group flag 6, while -1 becomes
// 0 and presets flag 1.
void cmd_ugroup_send2(int hid, int ugid, int filter) {
    if (!local_check()) return;
    // A filter outside 0..5 would preset a group flag of 0 or less: a user, not the group.
    filter = std::clamp(filter, 0, UGROUP_NUM_FILTERS - 1);
    char text[UGROUP_NAME_SIZE];
    if (hid == host_id()) {
        ugroup g;
        if (!ugroup_get(ugid, &g)) return cmd_ok_langf(0, "Can't find user group %d", ugid);
        if (!ugroup_can_send_to(ugid, cur_hid, cur_uid))
            return cmd_ok_lang(0, "You aren't allowed to send to the user group");
        ncpy(text, g.name, sizeof text - 1);
    } else {
        user_list* e = user_ugroup_find(cur_uid, hid, ugid);
        if (!e) return cmd_ok_langf(0, "Can't find user group %d,%d", hid, ugid);
        // The right and the name are taken out before the entry is freed.
        const int can_send = bit(e->flags, UMEMBER_CAN_SEND_TO);
        ncpy(text, e->display ? e->display : "", sizeof text - 1);
        user_friend_free_one(e);
        if (!can_send) return cmd_ok_lang(0, "You aren't allowed to send to the user group");
    }
    tpl_set("display", text);
    tpl_set("extra_display", text);
    // The group flag of a preset recipient carries the filter plus one.
    if (!form_def("reply_all")) cmd_set_special_user(filter + 1, hid, ugid, text);
    tpl_set_cmd2(hid, "ugroup_ref", "cmd_get_ugroup", "&ugid=%d", ugid);
    // The group's number goes out as uid; is_user_group below marks the recipient as a group.
    tpl_set_int("uid", ugid);
    tpl_set_int("hid", hid);
    tpl_set("is_user_group", "true");
    tpl_set_raw("filter_options", ugroup_filter_options(is_halvex_client, filter));
    cmd_user_show2();
}

void cmd_ugroup_join() {
    if (!local_check()) return;
    // A refused join has already shown its answer.
    if (cmd_ugroup_join2()) cmd_ugroup_list();
}

// Joins in one of two ways. A group that is already in the user's list and can be seen or found is
// made visible again, whatever its host; any other must be on this host and has to accept the
// user.
int cmd_ugroup_join2() {
    if (!local_check()) return 0;
    const int hid = form_find_int("hid"), ugid = form_find_int("ugid");
    user_list* list = user_ugroups_read(cur_uid);
    if (user_list* e = user_list_find(list, hid, ugid);
        e && (bit(e->flags, UMEMBER_CAN_FIND) || bit(e->flags, UMEMBER_CAN_SEE))) {
        e->flags = with_bit(e->flags, UMEMBER_CAN_SEE, 1);
        // The flags are copied because e belongs to the list, which is freed before they are used.
        const int flags = e->flags, saved = save_own_list(list);
        user_friends_free(list);
        if (!saved) return 0;
        // Comes after the own list is stored, so a failed save leaves the group untouched.
        ugroup_member_set(hid, ugid, cur_display, cur_hid, cur_uid, flags);
        return 1;
    }
    if (hid != host_id()) {
        user_friends_free(list);
        cmd_ugroup_message(0, 0, "Can't join non-local user groups");
        return 0;
    }
    int out_flags = 0;
    char out_name[UGROUP_NAME_SIZE] = "";
    // The group decides here. On success it hands back the flags and the name that go into the
    // user's own entry, which may differ from the two flags asked for.
    if (!ugroup_member_set2(hid, ugid, cur_display, cur_hid, cur_uid, (1 << UMEMBER_CAN_SEE) | (1 << UMEMBER_CAN_FIND),
                            &out_flags, out_name, isroot)) {
        user_friends_free(list);
        cmd_ugroup_message(0, 0, "Not allowed to join user group (%d)", ugid);
        return 0;
    }
    // Following the address of each next pointer makes appending to an empty list work like any
    // other case.
    user_list** end = &list;
    while (*end) end = &(*end)->next;
    *end = user_list2_create_entry(hid, ugid, out_flags, out_name);
    const int saved = save_own_list(list);
    user_friends_free(list);
    return saved;
}

void cmd_ugroup_search(int admin) {
    // At least 1, since the page number below is found by dividing by it.
    const int size = std::max(1, static_cast<int>(ini_get_int(INI_search_page_size)));
    int start = 0;
    // With a size of 20 and from at 40, page_up gives 20 and page_down gives 60, which is page 4.
    // Without either button the search starts at 0.
    if (ispressed("page_up")) start = form_find_int("from") - size;
    else if (ispressed("page_down")) start = form_find_int("from") + size;
    // Paging up from 10 with a size of 20 would give -10; this makes it 0.
    start = std::clamp(start, 0, MAX_SEARCH_START);
    // The administrator's search ignores both boxes: it isn't limited to the user's own groups and
    // always matches all words.
    const int members_only = admin ? 0 : form_def("members_only");
    const int match_all = admin ? 1 : form_def("match_all");
    tpl_set_checked("members_only", members_only);
    tpl_set_checked("match_all", match_all);
    const int mode = admin ? 3 : isroot ? 1 : 0;
    // User numbers are only meaningful on their own host, so a visitor from another host searches
    // as 0.
    const int uid = cur_hid == host_id() ? cur_uid : 0;
    int more = 0;
    user_friends_free(S.results);
    S.results = ugroup_do_search(form_find("words"), match_all, uid, members_only, mode, start, size, &more);
    S.admin = admin;
    if (more) tpl_set("is_more", "true");
    if (start > 0) tpl_set("is_less", "true");
    // A result that fits on one page gets no page number.
    if (more || start > 0) tpl_set_int("page_num", start / size + 1);
    tpl_set_int("from", start);
    tpl_set_checked("isresults", S.results != nullptr);
    tpl_set("words", form_find("words"));
    tpl_set_callback(search_rows);
    tpl_set("is_ugroup_search", "true");
    if (admin) {
        tpl_set("is_admin_ugroups", "true");
        tpl_show2("config_ugroups.htm");
    } else {
        tpl_show2("ugroup_search.htm");
    }
    // Not before this point, since the callback reads the results while the page is shown.
    user_friends_free(S.results);
    S.results = nullptr;
}

int cmd_ugroup_search_cb() {
    int rows = 0;
    for (const user_list* e = S.results; e; e = e->next, rows++) {
        tpl_set_int("hid", e->hid);
        tpl_set_int("ugid", e->id);
        cmd_tpl_host_set(e->hid);
        tpl_set("name", e->display ? e->display : "");
        // On the administrator's page the link named join_ref opens the group for editing instead
        // of joining it.
        if (S.admin) tpl_set_cmd("join_ref", "cmd_admin_ugroup", "&ugid=%d", e->id);
        else tpl_set_cmd("join_ref", "cmd_ugroup_join", "&hid=%d&ugid=%d", e->hid, e->id);
        tpl_set_checked("is_personal", bit(e->flags, UMEMBER_PERSONAL));
        tpl_show_cb();
    }
    return rows;
}

void cmd_get_ugroup_members() {
    const int ugid = form_find_int("ugid");
    ugroup g;
    umember* list = ugroup_get(ugid, &g) ? ugroup_members_get(ugid) : nullptr;
    // A group that doesn't exist and one without a member list get the same answer.
    if (!list) return cmd_ugroup_message(0, 0, "No such user group (%d)", ugid);
    if (!isroot && !umember_can_view_members(&g, umember_find(list, cur_hid, cur_uid, cur_display), list)) {
        umember_list_free(list);
        return cmd_ugroup_message(0, 0, "%s",
                                  lang_get("You aren't allowed to view the members of that user group and you can't "
                                           "encrypt the message if you don't know who the recipients are."));
    }
    // The desktop client sends "0" for every member and "1" for receivers only.
    const int just_receivers = form_def("just_receivers") && strcmp(form_find("just_receivers"), "0") != 0;
    // Refusals have to be settled before this line, because member lines follow the success reply
    // directly.
    cmd_hprint_success();
    for (const umember* m = list; m; m = m->next) {
        // The defaults entry with uid 0 is no recipient.
        if (m->uid == 0 || (just_receivers && !bit(m->flags, UMEMBER_RECEIVE))) continue;
        // Address and full name are looked up for users of this host; for others both fields are
        // sent empty, so each line keeps the same number of fields.
        const int local = m->hid == host_id() && m->uid > 0;
        char full[5000] = "";
        if (local) cmd_full_username(full, m->hid, m->uid);
        // The three calls write one line, which the last one closes.
        hprintf("member %d:%d:%s", m->hid, m->uid, lib_string_encode(m->name));
        hprintf(":%s", lib_string_encode(local ? user_email(m->hid, m->uid) : ""));
        hprintf(":%s\r\n", lib_string_encode(full));
    }
    umember_list_free(list);
}

void cmd_admin_ugroups() {
    // Needed here as well as in cmd_admin_ugroup, because cmd_ugroup_message also comes this way
    // to show a result text, which it has set beforehand.
    if (!cmd_root_check()) return;
    cmd_set_config_short_variables();
    tpl_set("is_admin_page", "true");
    tpl_set("is_admin_ugroups", "true");
    tpl_set("is_ugroups_page", "true");
    cmd_ugroup_search(1);
}
