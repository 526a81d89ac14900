/*
 * Builds and shows the page on which one user group and its members are edited. The group and its
 * list are loaded or made up first, then cmd_ugroup works out what the viewer may do, keeps that
 * in the page state P and fills the template. The rows come either from the template's row
 * callback or, for newer desktop clients, as reply lines after the page. Both ways take their
 * rights from rights_of, which reads P, so P must be filled before the first row and cleared after
 * the last. The caller owns the member list throughout.
 */
#include "cmd_ugroup.h"

#include "cgilib.h"
#include "cmd.h"
#include "cmd_admin.h"
#include "cmd_config.h"
#include "cmd_ugroup_list.h"
#include "cmd_user_ref.h"
#include "decode.h"
#include "emsg.h"
#include "lang.h"
#include "lib.h"
#include "recipients.h"
#include "safe.h"
#include "tpl.h"
#include "ugroup.h"
#include "ugroup_rights.h"
#include "uinfo.h"
#include "user.h"
#include "user_pgroups.h"
#include "user_rights.h"

#include <cstdarg>
#include <cstddef>
#include <cstring>

namespace {

// One less than the 5000-byte buffers it is used with, which leaves room for the terminating zero.
constexpr int TEXT_MAX = 4999;

// What one edit page keeps while it is built; cleared when it is done.
struct page_state {
    umember* members;    // the list being shown (the caller's)
    int creator_uid;     // the group's creator, or the current user for a group without one
    int is_ugroup_admin; // the administrator's pages
    // can_save and ugroup_footer are separate because the footer can be needed without a save
    // button, for example when the viewer may just send to the group or switch the advanced
    // options.
    int show_members, change_members, show_defaults, change_ugroup, advanced_options, can_save, ugroup_footer;
};
// The row callback is handed no page data, so it finds the page here. This allows one page to be
// built at a time.
page_state P;

// n is the number of a bit, such as UMEMBER_RECEIVE, and not a mask.
int bit(int flags, int n) { return ugroup_flag(flags, n); }

// The administrator's pages have passed the administrator check already.
int user_is_admin() { return isroot || P.is_ugroup_admin; }

// What the current user may do with one member entry of the page.
struct row_rights {
    // When shown is 0 the rights below it stay 0, since rights_of returns before it works them
    // out.
    int shown, is_me, is_default;
    int change_receive, change_admin_flags, change_see, change_find, change_send_to, del;
    int sets_save; // a choice that makes the page savable
};

// Combines the page-wide rights in P with the flags of the entry itself. The result changes with
// P, so it must not be called before cmd_ugroup has settled show_members, show_defaults,
// change_members and advanced_options.
row_rights rights_of(const umember* e) {
    row_rights r{};
    // The entry with uid 0 stands for the group's defaults and not for a person.
    r.is_default = e->uid == 0;
    r.is_me = e->hid == cur_hid && e->uid == cur_uid;
    // User numbers count per host, so uid 7 of another host is not the creator even when
    // P.creator_uid is 7.
    const int is_creator = e->hid == host_id() && e->uid == P.creator_uid;
    // The viewer's own entry is shown even when the other members are hidden from him.
    r.shown = r.is_me || (r.is_default ? P.show_defaults : P.show_members);
    if (!r.shown) return r;
    const int admin = user_is_admin();
    r.change_receive = P.change_members || (r.is_me && bit(e->flags, UMEMBER_CAN_CHANGE_RECEIVE));
    // A member who may change members still can't touch the creator's flags; that takes an
    // administrator.
    r.change_admin_flags = (P.change_members && !is_creator) || admin;
    r.change_see = admin || r.is_me || (P.change_members && user_ugroups_others_see(cur_inf));
    r.change_find = admin || (!is_creator && P.change_members && user_ugroups_others_find(cur_inf));
    r.change_send_to = P.change_members;
    // Three separate ways to be removable: by an administrator, by someone who may change members
    // (but not the creator or the defaults entry), or by oneself when the own entry carries
    // UMEMBER_CAN_REMOVE_SELF.
    r.del = admin || (P.change_members && !is_creator && !r.is_default) ||
            (r.is_me && bit(e->flags, UMEMBER_CAN_REMOVE_SELF));
    // The advanced choices count only while advanced options are on. Example: change_see is always
    // 1 for the own entry, yet on the plain page that alone gives no save button.
    r.sets_save = r.change_receive || r.del ||
                  (P.advanced_options && (r.change_admin_flags || r.change_see || r.change_find || r.change_send_to));
    return r;
}

// Runs before the page and again after the rows. It only turns values on, so the second call can
// add to the first but not take anything back.
void footer_values_set() {
    if (P.can_save) tpl_set("can_save", "true");
    if (P.can_save || P.ugroup_footer) tpl_set("show_footer", "true");
}

void rows_block(const char*) { cmd_ugroup_cb(); }

struct named_bit {
    const char* name;
    int bit;
};
// Taking the array by reference lets the compiler supply its length, so a table can grow without a
// count to keep in step.
template <size_t N> void checked_bits(int flags, const named_bit (&bits)[N]) {
    for (const named_bit& b : bits) tpl_set_checked(b.name, bit(flags, b.bit));
}

// A link of the administrator's pages to a local user's record.
void admin_user_ref_set(const char* name, int uid) {
    // The link carries no host number, so it fits users of this host alone; both callers make sure
    // of that first.
    tpl_setf(name, "%s&cmd=admin_user_modify&uid=%d", tpl_get("vref"), uid);
}

} // namespace

// Callers with a text that is already translated pass it through "%s", so that a percent sign in
// it is not read as a conversion.
void cmd_ugroup_message(int ok, int admin, const char* english_fmt, ...) {
    char bf[5000];
    va_list ap;
    va_start(ap, english_fmt);
    // The arguments are matched by position, so a translation must keep the conversions of the
    // English format in the same order. A null format gives an empty text.
    if (english_fmt) nvsprintf(bf, TEXT_MAX, lang_getf(english_fmt), ap);
    else bf[0] = 0;
    va_end(ap);
    imsg("cmd_ugroup_message(%d,%s)\n", ok, bf);
    // Tested before admin, so the desktop client gets its short answer for administrator commands
    // too. Apart from the log line, this is the one branch that depends on ok.
    if (is_halvex_client) {
        tpl_set("message", bf);
        tpl_show(ok ? "ok.htm" : "not_ok.htm");
    } else if (admin) {
        tpl_set("message", bf);
        cmd_admin_ugroups();
    } else {
        tpl_set("only_message", bf);
        tpl_set("is_ugroup_standard", "true");
        tpl_show2("ugroup.htm");
    }
}

void cmd_new_ugroup(int admin) {
    if (!admin) {
        if (!cur_local || !user_can_create_ugroups(cur_inf))
            return cmd_ugroup_message(0, admin, "You aren't allowed to create user groups");
        // A change of 0 asks about the limit without counting anything; the save adds 1 once the
        // group is stored.
        if (!user_change_num_ugroups(cur_uid, 0))
            return cmd_ugroup_message(0, admin, "You have too many existing user groups");
    }
    // Nothing is stored until the form is saved.
    ugroup g = *ugroup_create_temp("", 0);
    umember* list = ugroup_create_temp_members(cur_hid, cur_uid, cur_display, 0, nullptr);
    cmd_ugroup(&g, list, 0, admin);
    // cmd_ugroup has dropped its pointer to the list by now, so nothing still refers to it.
    umember_list_free(list);
}

void cmd_get_ugroup(int admin) {
    const int ugid = form_find_int("ugid");
    if (admin) tpl_set("is_admin_ugroups", "true");
    // A refused join has already shown its answer, so a second page must not follow. For a user or
    // a group of another host the join field is passed over and the page is simply shown.
    if (form_def("join") && cur_local && form_find_int("hid") == host_id() && !cmd_ugroup_join2()) return;
    ugroup g;
    umember* list = nullptr;
    // The tests run from left to right, so list stays null unless the group was found. A group
    // without a member list is answered like a missing one.
    if (ugid > 0 && ugroup_get(ugid, &g) && (list = ugroup_members_get(ugid))) cmd_ugroup(&g, list, 0, admin);
    else cmd_ugroup_message(0, admin, "No such user group (%d)", ugid);
    umember_list_free(list);
}

void cmd_admin_ugroup() {
    // With admin set, the functions called below skip their own rights checks, so this check has
    // to come first.
    if (!cmd_root_check()) return;
    cmd_set_config_short_variables();
    tpl_set("is_admin_page", "true");
    if (form_find_int("ugid") > 0) cmd_get_ugroup(1);
    else cmd_new_ugroup(1);
}

void cmd_ugroup(ugroup* g, umember* list, int after_save, int admin) {
    // Null when the viewer has no entry in the group.
    const umember* m = umember_find(list, cur_hid, cur_uid, cur_display ? cur_display : "");
    // A save can take away the saver's own right to view, for instance when he removes himself
    // from a private group. He is then told that the save worked instead of getting a bare
    // refusal.
    if (!isroot && !admin && !umember_can_view(g, m)) {
        if (after_save)
            cmd_ugroup_message(1, admin, "%s",
                               lang_get("Changes successfully saved. You are no longer allowed to view that user "
                                        "group.\n"));
        else cmd_ugroup_message(0, admin, "%s", lang_get("You aren't allowed to view that user group"));
        return;
    }
    P = page_state{};
    P.members = list;
    // A new group has no creator yet, so the current user is treated as one and his own row gets
    // the creator's limits.
    P.creator_uid = g->creator > 0 ? g->creator : cur_uid;
    P.is_ugroup_admin = admin;
    // Must follow the line that sets P.is_ugroup_admin, which user_is_admin reads.
    const int is_admin = user_is_admin();
    tpl_bool_set("is_new", g->ugid == 0);

    P.change_ugroup = umember_can_change_ugroup(g, m) || is_admin;
    if (P.change_ugroup) {
        tpl_set("can_change_ugroup", "true");
        if (g->ugid > 0) tpl_set("can_delete_ugroup", "true");
    }

    // The default, which the form may override with "yes" or "no". A private group starts on the
    // plain page, for example, but "yes" opens the advanced one.
    int advanced = admin || (!ugroup_is_private(g) && P.change_ugroup);
    const char* asked = form_find("advanced_options");
    if (!strcmp(asked, "yes")) advanced = 1;
    else if (!strcmp(asked, "no")) advanced = 0;
    int can_choose = 1;
    // Comes after the form's wish, so that "yes" can't bring the options back for a local user
    // without this right.
    if (cur_local && !is_admin && !user_ugroups_others_find(cur_inf)) advanced = can_choose = 0;
    P.advanced_options = advanced;
    tpl_bool_set("advanced_options", advanced);
    tpl_set("advanced_options_value", advanced ? "yes" : "no");
    tpl_set_on("can_choose_advanced", can_choose);
    if (can_choose) P.ugroup_footer = 1;

    P.show_members = umember_can_view_members(g, m, list) || is_admin;
    tpl_bool_set("show_members", P.show_members);
    P.change_members = umember_can_change_members(g, m) || is_admin;
    if (P.change_members) {
        tpl_set("can_add", "true");
        tpl_set("change_members", "true");
        P.can_save = 1;
        // Two entries, such as the defaults entry and one user, don't turn this on; three do. The
        // right to remove oneself can still set it further down.
        if (umember_list_size(list) > 2) tpl_set("can_delete", "true");
    }
    // The desktop client gets the defaults entry even without advanced options.
    P.show_defaults = (advanced || is_halvex_client) && (umember_can_view_defaults(g, m) || is_admin);
    tpl_bool_set("show_defaults", P.show_defaults);
    if (umember_can_change_defaults(g, m) || is_admin) tpl_set("change_defaults", "true");
    if (umember_can_remove_self(g, m) || is_admin) tpl_set("can_delete", "true");

    tpl_set_callback(rows_block);
    tpl_set_int("ugid", g->ugid);
    static const named_bit group_bits[] = {{"is_public", UGROUP_PUBLIC},
                                           {"non_members_can_find", UGROUP_NON_MEMBERS_CAN_FIND},
                                           {"is_auto_sub", UGROUP_AUTO_SUB},
                                           {"is_add_friends", UGROUP_ADD_FRIENDS},
                                           {"is_restricted_communication", UGROUP_RESTRICTED_COMMUNICATION}};
    checked_bits(g->flags, group_bits);

    tpl_set_checked("change_non_members_can_find",
                    is_admin || (cur_local && P.change_ugroup && user_ugroups_all_others_find(cur_inf)));
    // Needs a local user even for an administrator, unlike the options around it.
    tpl_set_checked("can_change_creator", cur_local && P.change_ugroup);
    tpl_set_checked("change_is_restricted_communication", is_admin);
    tpl_set_checked("change_is_auto_sub", P.change_ugroup && is_admin);
    tpl_set_checked("change_is_add_friends",
                    P.change_ugroup && (is_admin || (cur_local && user_ugroups_others_see(cur_inf))));

    // A group that isn't stored yet has ugid 0 and can't be written to.
    if (g->ugid > 0 && m && bit(m->flags, UMEMBER_CAN_SEND_TO)) {
        tpl_set_cmd2(host_id(), "send_ref", "cmd_ugroup_send", "&uhid=%d&ugid=%d", host_id(), g->ugid);
        tpl_set("can_me_send_to", "1");
        P.ugroup_footer = 1;
    }

    tpl_set("ugroup_name", g->name);
    if (g->creator >= 1) {
        if (const uinfo* c = uinfo_find(host_id(), g->creator, 0)) {
            char name[5000];
            ncpy(name, uinfo_display(c), TEXT_MAX);
            tpl_set("creator_name", name);
            if (admin) admin_user_ref_set("creator_ref", g->creator);
            else tpl_set("creator_ref", cmd_user_ref(host_id(), g->creator, name));
        }
    }

    tpl_set("is_ugroup_standard", "true");
    // These clients get no rows in the page; their members follow it as reply lines.
    const int member_lines = is_halvex_client && halvex_client_version >= lib_version_to_int("2.4h");
    if (!member_lines) tpl_set("do_show_members", "true");
    // The page may place its buttons before the rows, and newer clients get no rows at all.
    for (const umember* e = list; e; e = e->next)
        if (rights_of(e).sets_save) P.can_save = 1;
    footer_values_set();

    if (admin) {
        tpl_set("admin_cmd_append", "_admin");
        tpl_show2("config_ugroup.htm");
    } else {
        tpl_show2("ugroup.htm");
    }
    // Has to run before P is cleared, because rights_of still reads it.
    if (member_lines) cmd_ugroup_hprintf_members(list);
    P = page_state{};
}

int cmd_ugroup_cb() {
    int row = 0;
    for (const umember* e = P.members; e; e = e->next) {
        const row_rights r = rights_of(e);
        if (!r.shown) continue;
        // Counts shown rows only, from 0: if the second of three entries is hidden, the rows are
        // numbered 0 and 1.
        tpl_set_int("c_i", row++);
        tpl_set_on("is_me", r.is_me);
        tpl_set_on("is_default", r.is_default);
        cmd_ugroup_member_tpl_set(e);
        tpl_bool_set("can_change_receive", r.change_receive);
        tpl_bool_set("can_change_admin_flags", r.change_admin_flags);
        tpl_bool_set("can_change_see", r.change_see);
        tpl_bool_set("can_change_find", r.change_find);
        tpl_bool_set("can_change_send_to", r.change_send_to);
        tpl_bool_set("can_del", r.del);
        if (r.sets_save) P.can_save = 1;
        tpl_show_cb();
    }
    footer_values_set();
    return row;
}

void cmd_ugroup_member_tpl_set(const umember* e) {
    tpl_set("c_display", e->name);
    // On the administrator's pages the defaults entry and members of other hosts have no local
    // record to open, so their link is empty.
    if (!P.is_ugroup_admin) tpl_set("user_ref", cmd_user_ref(e->hid, e->uid, e->name));
    else if (e->hid == host_id() && e->uid > 0) admin_user_ref_set("user_ref", e->uid);
    else tpl_set("user_ref", "");
    tpl_set_int("c_hid", e->hid);
    tpl_set_int("c_uid", e->uid);
    // These are the member's stored flags; the can_change values set in cmd_ugroup_cb tell what
    // the viewer may alter.
    static const named_bit member_bits[] = {{"c_receive", UMEMBER_RECEIVE},
                                            {"c_can_see", UMEMBER_CAN_SEE},
                                            {"c_can_find", UMEMBER_CAN_FIND},
                                            {"c_can_send_to", UMEMBER_CAN_SEND_TO},
                                            {"c_can_view_members", UMEMBER_CAN_VIEW_MEMBERS},
                                            {"c_can_change_receive", UMEMBER_CAN_CHANGE_RECEIVE},
                                            {"c_can_remove_self", UMEMBER_CAN_REMOVE_SELF},
                                            {"c_can_change_ugroup", UMEMBER_CAN_CHANGE_UGROUP}};
    checked_bits(e->flags, member_bits);
}

void cmd_ugroup_hprintf_members(umember* list) {
    for (const umember* e = list; e; e = e->next) {
        const row_rights r = rights_of(e);
        if (!r.shown) continue;
        char name[5000], full[5000], full_enc[5000];
        // A colon separates the fields and a line end closes the entry, so the names are encoded
        // before they go in.
        lib_line_encode(e->name, -1, name, sizeof name);
        lib_line_encode(cmd_full_username(full, e->hid, e->uid), -1, full_enc, sizeof full_enc);
        const int f = e->flags;
        hprintf("member %d:%d:%s:%s\r\n", e->hid, e->uid, name, full_enc);
        // Three calls write one line of 13 values, closed by the last call. The first value and
        // the last four are the viewer's rights, the eight between are the member's own flags. A
        // client reads them by position, so the order must stay.
        hprintf("member_options %d:%d:%d:%d:%d:", r.del, bit(f, UMEMBER_RECEIVE), bit(f, UMEMBER_CAN_FIND),
                bit(f, UMEMBER_CAN_SEE), bit(f, UMEMBER_CAN_SEND_TO));
        hprintf("%d:%d:%d:%d:%d:", bit(f, UMEMBER_CAN_VIEW_MEMBERS), bit(f, UMEMBER_CAN_CHANGE_RECEIVE),
                bit(f, UMEMBER_CAN_REMOVE_SELF), bit(f, UMEMBER_CAN_CHANGE_UGROUP), r.change_receive);
        hprintf("%d:%d:%d\r\n", r.change_find, r.change_see, r.change_admin_flags);
    }
}
