#include "cmd_ugroup_save.h"

#include "cgilib.h"
#include "cmd.h"
#include "cmd_admin.h"
#include "cmd_config.h"
#include "cmd_search_user.h"
#include "cmd_ugroup.h"
#include "emsg.h"
#include "friends.h"
#include "lang.h"
#include "lib.h"
#include "safe.h"
#include "tpl.h"
#include "ugroup.h"
#include "ugroup_rights.h"
#include "uinfo.h"
#include "user_pgroups.h"
#include "user_register.h"
#include "user_restrict.h"
#include "user_rights.h"
#include "vars.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int bit(int flags, int b) { return ugroup_flag(flags, b); }
int with_bit(int flags, int b, int on) { return on ? flags | (1 << b) : flags & ~(1 << b); }

int is_local_user(int hid, int uid) { return hid == host_id() && uid >= 1; }
int is_cur_user(int hid, int uid) { return hid == cur_hid && uid == cur_uid; }

// The characters a group name may not hold: those of user fields, then those
// that would break a member-list line or a reply line.
constexpr const char NAME_FORBIDDEN[] = "<>\";\\,";

// One member as the form sends it: which bits it names and their values.
struct member_field {
    int hid = 0, uid = 0;
    std::string name;
    int named = 0;  // bits the form gives
    int values = 0; // their values
};

// Bits of the client's flags text, in the order of its characters.
constexpr int MV_BITS[] = {UMEMBER_DELETED,        UMEMBER_RECEIVE,          UMEMBER_CAN_SEE,
                           UMEMBER_CAN_SEND_TO,    UMEMBER_CAN_FIND,         UMEMBER_CAN_VIEW_MEMBERS,
                           UMEMBER_CAN_CHANGE_RECEIVE, UMEMBER_CAN_REMOVE_SELF, UMEMBER_CAN_CHANGE_UGROUP};

// Form fields of a browser row and the bit each sets.
const struct {
    const char* field;
    int b;
} ROW_BITS[] = {
    {"c_receive", UMEMBER_RECEIVE},
    {"c_can_see", UMEMBER_CAN_SEE},
    {"c_can_send_to", UMEMBER_CAN_SEND_TO},
    {"c_can_find", UMEMBER_CAN_FIND},
    {"c_can_view_members", UMEMBER_CAN_VIEW_MEMBERS},
    {"c_can_change_receive", UMEMBER_CAN_CHANGE_RECEIVE},
    {"c_can_remove_self", UMEMBER_CAN_REMOVE_SELF},
    {"c_can_change_ugroup", UMEMBER_CAN_CHANGE_UGROUP},
    {"c_del", UMEMBER_DELETED},
};

// "hid:uid:flags:name"; false for a value with fewer than three ':'.
bool parse_mv(const char* value, member_field* m) {
    const char* c1 = strchr(value, ':');
    const char* c2 = c1 ? strchr(c1 + 1, ':') : nullptr;
    const char* c3 = c2 ? strchr(c2 + 1, ':') : nullptr;
    if (!c3) return false;
    m->hid = atoi(value);
    m->uid = atoi(c1 + 1);
    const std::string flags(c2 + 1, c3);
    for (size_t i = 0; i < std::size(MV_BITS); i++) {
        m->named |= 1 << MV_BITS[i];
        if (i < flags.size() && flags[i] == '1') m->values |= 1 << MV_BITS[i];
    }
    m->name = c3 + 1;
    return true;
}

// Field name_n of the form, or null when the form lacks it.
const char* row_field(const char* name, int n) {
    char bf[200];
    nsprintf(bf, sizeof bf - 1, "%s_%d", name, n);
    return form_find2(bf);
}

// Row n of a form: ids and name from c_hid_n, c_uid_n, c_display_n; a bit
// is on for a value not beginning with '0'. The desktop client leaves out the
// fields it does not change; a browser leaves out unticked boxes.
member_field parse_row(int n) {
    member_field m;
    m.hid = my_atoi(row_field("c_hid", n));
    m.uid = my_atoi(row_field("c_uid", n));
    const char* name = row_field("c_display", n);
    m.name = name ? name : "";
    for (const auto& r : ROW_BITS) {
        const char* v = row_field(r.field, n);
        if (!v || !*v) {
            if (is_halvex_client) continue;
            v = "";
        }
        m.named |= 1 << r.b;
        if (*v && *v != '0') m.values |= 1 << r.b;
    }
    return m;
}

// N of a pair name "c_i_N"; -1 when the rest is not a number.
int row_number(const char* name) {
    const char* p = name + strlen("c_i_");
    if (!*p || strlen(p) > 9) return -1;
    for (const char* q = p; *q; q++)
        if (*q < '0' || *q > '9') return -1;
    return atoi(p);
}

// The numbers of the rows "c_i_N", ascending: the form list keeps no order
// of its own, so the numbers give it.
std::vector<int> row_numbers() {
    std::vector<int> rows;
    form_for_each_pair([&](const char* n, const char*) {
        if (!strncmp(n, "c_i_", 4) && row_number(n) >= 0) rows.push_back(row_number(n));
    });
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// Every member the form sends: the client's lines by number, then the rows.
std::vector<member_field> form_members() {
    std::vector<std::pair<int, std::string>> mv;
    form_for_each_pair([&](const char* n, const char* v) {
        if (!strncmp(n, "mv_", 3)) mv.emplace_back(atoi(n + 3), v);
    });
    std::stable_sort(mv.begin(), mv.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<member_field> out;
    for (const auto& [n, v] : mv) {
        member_field m;
        if (parse_mv(v.c_str(), &m)) out.push_back(m);
    }
    for (int n : row_numbers()) out.push_back(parse_row(n));
    return out;
}

// umembers_set without the effects of receiving: the form is applied to a
// copy first, so that a refused save changes nothing anywhere.
void set_quietly(umember** list, int hid, int uid, const char* name, int flags) {
    umember* e = umember_find(*list, hid, uid, name);
    if (!e) {
        umember** at = list;
        while (*at) at = &(*at)->next;
        *at = umember_create(hid, uid, name, with_bit(flags, UMEMBER_CHANGED, 1));
        return;
    }
    const int changed = e->flags != flags;
    e->flags = changed ? with_bit(flags, UMEMBER_CHANGED, 1) : flags;
    ncpy(e->name, name, UMEMBER_NAME_SIZE - 1);
}

umember* list_copy(const umember* list) {
    umember* head = nullptr;
    umember** at = &head;
    for (; list; list = list->next) {
        *at = umember_dup(list);
        (*at)->next = nullptr;
        at = &(*at)->next;
    }
    return head;
}

// What joining gives a user who is not yet a member (as a join would).
int join_flags(int default_flags) {
    int f = with_bit(default_flags, UMEMBER_CAN_REMOVE_SELF, 1);
    if (bit(f, UMEMBER_RECEIVE)) f = with_bit(f, UMEMBER_CAN_CHANGE_RECEIVE, 1);
    return f;
}

// A check box of the group options: sent with a value.
int form_has(const char* name) { return form_def(name); }

struct member_edit {
    int hid, uid;
    std::string name;
    int flags;
};

// The whole save, one request.
struct ugroup_save {
    int admin;
    ugroup g{};
    ugroup stored{};          // the group as it was read
    umember* list = nullptr; // the stored list, then the saved one
    umember* shown = nullptr; // the form applied to a copy of it
    const umember* m = nullptr;
    int default_flags = 0, was_public = 0, was_restricted = 0;
    int change_members = 0, change_ugroup = 0, advanced = 0;
    int name_changed = 0, restricted_changed = 0, friends_on = 0;
    int joining = 0; // a user who is not a member but may join
    std::vector<member_edit> edits;

    explicit ugroup_save(int a) : admin(a) {}
    ~ugroup_save() {
        umember_list_free(list);
        umember_list_free(shown);
    }

    int perm(int (*right)(const uinfo*)) const { return cur_local && right(cur_inf); }

    // The group and its list; 0 with the refusal shown.
    int load(int ugid, const char* name) {
        if (ugid != 0) {
            if (ugid < 0 || !ugroup_get(ugid, &g)) {
                cmd_ugroup_message(0, admin, "%s", lang_stringf("That user group no longer exists (%d)", ugid));
                return 0;
            }
            stored = g;
            list = ugroup_members_get(ugid);
            return 1;
        }
        if (!admin && !(cur_local && user_can_create_ugroups(cur_inf))) {
            cmd_ugroup_message(0, admin, "%s", lang_get("You aren't allowed to create user groups"));
            return 0;
        }
        g = *ugroup_create_temp(name, 0);
        g.creator = cur_uid;
        list = ugroup_create_temp_members(cur_hid, cur_uid, cur_display, 0, nullptr);
        return 1;
    }

    // Group options (the saving user may change the group).
    void options(const char* name) {
        name_changed = ugroup_set_name(&g, name);
        if (!advanced) return;
        if (isroot || perm(user_ugroups_all_others_find))
            g.flags = with_bit(g.flags, UGROUP_NON_MEMBERS_CAN_FIND, form_has("non_members_can_find"));
        if (isroot) g.flags = with_bit(g.flags, UGROUP_AUTO_SUB, form_has("is_auto_sub"));
        // The marker field says the form offers the box; a ticked box says so too.
        if ((form_value_specified("is_add_friends") || form_has("add_friends")) &&
            (isroot || perm(user_ugroups_others_see))) {
            const int was = bit(g.flags, UGROUP_ADD_FRIENDS);
            g.flags = with_bit(g.flags, UGROUP_ADD_FRIENDS, form_has("add_friends"));
            friends_on = !was && bit(g.flags, UGROUP_ADD_FRIENDS);
        }
        if ((form_value_specified("is_restricted_communication") || form_has("restricted_communication")) && isroot) {
            g.flags = with_bit(g.flags, UGROUP_RESTRICTED_COMMUNICATION, form_has("restricted_communication"));
            restricted_changed = was_restricted != bit(g.flags, UGROUP_RESTRICTED_COMMUNICATION);
        }
    }

    // The flags one member of the form ends with, as far as the saving user may change them.
    int member_flags(const member_field& f, const umember* stored) const {
        const int is_me = is_cur_user(f.hid, f.uid);
        const int is_creator = g.creator > 0 && f.hid == host_id() && f.uid == g.creator;
        int flags = stored ? stored->flags : joining && is_me ? join_flags(default_flags) : default_flags;
        const int start = flags;
        auto take = [&](int b) {
            if (f.named & (1 << b)) flags = with_bit(flags, b, bit(f.values, b));
        };
        if (change_members || (is_me && bit(start, UMEMBER_CAN_CHANGE_RECEIVE))) take(UMEMBER_RECEIVE);
        if (advanced) {
            if (isroot || is_me || user_ugroups_others_see(cur_inf)) take(UMEMBER_CAN_SEE);
            if (change_members) {
                take(UMEMBER_CAN_SEND_TO);
                if (isroot || !is_creator) {
                    if (isroot || user_ugroups_others_find(cur_inf)) take(UMEMBER_CAN_FIND);
                    for (int b : {UMEMBER_CAN_VIEW_MEMBERS, UMEMBER_CAN_CHANGE_RECEIVE, UMEMBER_CAN_REMOVE_SELF,
                                  UMEMBER_CAN_CHANGE_UGROUP})
                        take(b);
                }
            }
        }
        if (isroot || (change_members && !is_creator) || (is_me && bit(flags, UMEMBER_CAN_REMOVE_SELF)))
            take(UMEMBER_DELETED);
        return flags;
    }

    void edit(int hid, int uid, const char* name, int flags) {
        set_quietly(&shown, hid, uid, name, flags);
        edits.push_back({hid, uid, name, flags});
    }

    // The form's members and a new owner applied to the copy; the failure text, or "".
    std::string members() {
        shown = list_copy(list);
        for (const member_field& f : form_members()) {
            if (!change_members && !is_cur_user(f.hid, f.uid)) continue;
            if (!isroot && !m && !joining) continue;
            const umember* stored = umember_find(shown, f.hid, f.uid, f.name.c_str());
            edit(f.hid, f.uid, f.name.c_str(), member_flags(f, stored));
        }
        const int new_owner = form_find_int("change_creator");
        if (change_ugroup && cur_local && new_owner > 0) {
            const umember* e = umember_find(shown, host_id(), new_owner, "");
            if (!e) return lang_get("New owner must be an existing member");
            g.creator = new_owner;
            const std::string name = e->name;
            edit(host_id(), new_owner, name.c_str(), ugroup_set_creator_flags(e->flags));
        }
        return "";
    }

    std::string check(const char* action) const {
        if (!g.name[0]) return lang_get("Must specify a name");
        if (!user_field_isvalid(g.name, NAME_FORBIDDEN) || strpbrk(g.name, "|\r\n"))
            return std::string(lang_get("Invalid name. It must not contain any of ")) + "\"" + NAME_FORBIDDEN + "\"";
        if (g.ugid == 0 && !admin && !isroot && !user_change_num_ugroups(cur_uid, 0))
            return lang_get("You have too many existing user groups");
        if (!strcmp(action, "cmd_ugroup_delete") && !change_ugroup)
            return lang_get("You are not allowed to delete that user group");
        return "";
    }

    void fail(const std::string& text) {
        if (is_halvex_client) {
            cmd_okf(0, "%s", text.c_str());
            return;
        }
        tpl_set("message", text.c_str());
        umembers_clear_changed(shown);
        cmd_ugroup(&g, shown, 0, admin);
    }

    // Public unless nobody else sees or finds the group and non-members may not find it.
    void recompute_public() {
        int open = bit(g.flags, UGROUP_NON_MEMBERS_CAN_FIND);
        for (const umember* e = list; e && !open; e = e->next)
            if (!is_cur_user(e->hid, e->uid) && !bit(e->flags, UMEMBER_DELETED) &&
                (bit(e->flags, UMEMBER_CAN_FIND) || bit(e->flags, UMEMBER_CAN_SEE)))
                open = 1;
        g.flags = with_bit(g.flags, UGROUP_PUBLIC, open);
    }

    // A member's own entry of the group before the save, to put it back.
    struct own_entry {
        int uid = 0;
        bool had = false;
        int flags = 0;
        std::string name;
    };

    static own_entry own_entry_of(int uid, int ugid) {
        own_entry was;
        was.uid = uid;
        if (user_list* had = user_ugroup_find(uid, host_id(), ugid)) {
            was.had = true;
            was.flags = had->flags;
            was.name = had->display ? had->display : "";
            user_friend_free_one(had);
        }
        return was;
    }

    // The group record and its member list as they were before the save.
    void take_back(bool is_new, const umember* before) {
        umember* old = list_copy(before);
        const int members_back = umembers_save(g.ugid, is_new ? nullptr : old);
        umember_list_free(old);
        const int group_back = is_new ? ugroup_undo_add(host_id(), g.ugid) : ugroup_set(&stored);
        if (!members_back || !group_back)
            emsg("Could not take back user group %d after its members could not be saved\n", g.ugid);
        if (is_new) g.ugid = 0;
        else g = stored;
    }

    // Stores the group, its members and the members' own lists; false, with
    // nothing of them changed and the count of created groups as it was,
    // when any of them cannot be stored.
    bool store() {
        umember* before = list_copy(list);
        const bool ok = store_from(before);
        umember_list_free(before);
        return ok;
    }

    bool store_from(const umember* before) {
        for (const member_edit& e : edits) umembers_set(g.ugid, &list, e.hid, e.uid, e.name.c_str(), e.flags, 0);
        recompute_public();
        const bool is_new = g.ugid == 0;
        if (is_new) {
            vars[VAR_LAST_UGROUP_ID]++;
            vars_save();
            g.ugid = vars[VAR_LAST_UGROUP_ID];
        }
        if (!(is_new ? ugroup_add(&g) : ugroup_set(&g))) {
            imsg("Can't store user group %d\n", g.ugid);
            return false;
        }
        const int restricted = bit(g.flags, UGROUP_RESTRICTED_COMMUNICATION);
        const int is_public = bit(g.flags, UGROUP_PUBLIC);
        // The flags first, the members' own lists only once the list is stored.
        std::vector<const umember*> told;
        for (umember* e = list; e; e = e->next) {
            const int is_me = is_cur_user(e->hid, e->uid);
            if (!bit(e->flags, UMEMBER_CHANGED) && !is_me && !name_changed) continue;
            e->flags = with_bit(e->flags, UMEMBER_CHANGED, 0);
            e->flags = with_bit(e->flags, UMEMBER_PERSONAL, is_me && !is_public && change_ugroup);
            tmsg("Set Personal= for %d:%d=%d,%d\n", e->hid, e->uid, bit(e->flags, UMEMBER_PERSONAL), e->flags);
            // A member taken off loses the group from his own list even in a private group.
            if (was_public || is_public || is_me || bit(e->flags, UMEMBER_DELETED)) told.push_back(e);
        }
        umember* kept = list_copy(list);
        umembers_remove_deleted(g.ugid, &kept, 0);
        const int saved = umembers_save(g.ugid, kept);
        umember_list_free(kept);
        if (!saved) {
            imsg("Can't save the members of user group %d\n", g.ugid);
            take_back(is_new, before);
            return false;
        }
        // This server's members first: their lists can be put back, what
        // another server was told cannot.
        std::stable_partition(told.begin(), told.end(), [](const umember* e) { return e->hid == host_id(); });
        std::vector<own_entry> set;
        for (const umember* e : told) {
            const bool own_list = e->hid == host_id() && e->uid > 0;
            own_entry was = own_list ? own_entry_of(e->uid, g.ugid) : own_entry{};
            if (umembers_sub_set(host_id(), g.ugid, g.name, e->hid, e->uid, e->flags, 0)) {
                if (own_list) set.push_back(was);
                continue;
            }
            imsg("Can't store user group %d in the list of user %d\n", g.ugid, e->uid);
            for (auto it = set.rbegin(); it != set.rend(); ++it) {
                const int back = it->had ? user_ugroup_set(it->uid, host_id(), g.ugid, it->flags, it->name.c_str())
                                         : user_ugroup_del(it->uid, host_id(), g.ugid);
                if (!back) emsg("Could not put back the user groups of user %d\n", it->uid);
            }
            take_back(is_new, before);
            return false;
        }
        if (is_new) user_change_num_ugroups(g.creator, 1);
        for (umember* e = list; e; e = e->next) {
            if (!restricted_changed || !is_local_user(e->hid, e->uid)) continue;
            tmsg("do for all %d\n", e->uid);
            if (!restricted) user_restricted_groups_set(e->uid, g.ugid, 0);
            else if (bit(e->flags, UMEMBER_RECEIVE)) user_restricted_groups_set(e->uid, g.ugid, 1);
        }
        for (const umember* e : told) ugroup_tell_reload(e->hid, e->uid);
        umembers_remove_deleted(g.ugid, &list, was_restricted || restricted);
        // Once the group and its members are stored, so that a new group and
        // members added by this save are included.
        if (friends_on) ugroup_do_all_friends(g.ugid, list);
        return true;
    }

    // The search pages of the member-adding buttons.
    void adding_values(const char* name) {
        tpl_set("add_umembers", "true");
        tpl_set("add_either_members", "true");
        tpl_set_int("ugid", g.ugid);
        tpl_set("group_title", name);
        tpl_set("group_name", name);
    }

    void run() {
        const int ugid = form_find_int("ugid");
        const char* action = form_find(admin ? "cmd_ugroup_save_admin" : "cmd_ugroup_save");
        const char* name = form_find("ugroup_name");
        advanced = form_value_specified("showing_advanced_options") || is_halvex_client || admin;
        if (!load(ugid, name)) return;
        m = umember_find(list, cur_hid, cur_uid, cur_display);
        default_flags = umember_default_flags(&g, list);
        was_public = bit(g.flags, UGROUP_PUBLIC);
        was_restricted = bit(g.flags, UGROUP_RESTRICTED_COMMUNICATION);
        change_members = isroot || umember_can_change_members(&g, m);
        change_ugroup = isroot || umember_can_change_ugroup(&g, m);
        if (!isroot && !m) {
            // Someone who is no member saves only what joining would give him.
            if (!umember_can_view(&g, m)) {
                cmd_ugroup_message(0, admin, "%s", lang_get("You aren't allowed to view that user group"));
                return;
            }
            joining = ugroup_others_can_add_themself(&g);
        }
        if (change_ugroup) options(name);
        std::string failure = members();
        if (failure.empty()) failure = check(action);
        if (!failure.empty()) {
            fail(failure);
            return;
        }
        if (!store()) {
            fail(lang_get("The user group could not be saved. Try again later."));
            return;
        }
        if (!strcmp(action, "cmd_ugroup_add_others") || !strcmp(action, "cmd_ugroup_add_friends")) {
            adding_values(name);
            if (!strcmp(action, "cmd_ugroup_add_friends")) {
                cmd_search_friends();
                return;
            }
            if (admin) set_admin_user_search(1);
            r_search_user(cmd_cur_chan(), 1);
            if (admin) set_admin_user_search(0);
        } else if (!strcmp(action, "cmd_ugroup_delete")) {
            ugroup_delete(g.ugid);
            cmd_ugroup_message(1, admin, "%s", lang_stringf("User Group %s has been deleted", name));
        } else if (is_halvex_client) {
            cmd_okf(1, "%d", g.ugid);
        } else {
            cmd_ugroup(&g, list, 1, admin);
        }
    }
};

} // namespace

void cmd_ugroup_save(int admin) {
    ugroup_save s(admin);
    s.run();
}

void cmd_admin_ugroup_save() {
    if (!cmd_root_check()) return;
    cmd_set_config_short_variables();
    tpl_set("is_admin_page", "true");
    cmd_ugroup_save(1);
}

void r_ugroup_adding(chan*, int admin) {
    const int ugid = form_find_int("ugid");
    if (admin) tpl_set("is_admin_ugroups", "true");
    ugroup g;
    umember* list = ugid > 0 && ugroup_get(ugid, &g) ? ugroup_members_get(ugid) : nullptr;
    if (!list) {
        cmd_ugroup_message(0, admin, "%s", lang_stringf("Can't find user group %d", ugid));
        return;
    }
    if (!isroot && !umember_can_change_ugroup(&g, umember_find(list, cur_hid, cur_uid, cur_display))) {
        umember_list_free(list);
        cmd_ugroup_message(0, admin, "%s", lang_get("You are not allowed to add members to that user group"));
        return;
    }
    const int flags = umember_default_flags(&g, list);
    for (int n : row_numbers()) {
        const member_field f = parse_row(n);
        const int is_new = !umember_find(list, f.hid, f.uid, f.name.c_str());
        umembers_set(ugid, &list, f.hid, f.uid, f.name.c_str(), flags, 1);
        if (is_new && bit(g.flags, UGROUP_PUBLIC))
            umembers_sub_set(host_id(), ugid, g.name, f.hid, f.uid, flags, 0);
    }
    umembers_clear_changed(list);
    if (!umembers_save(ugid, list)) imsg("Can't save the members of user group %d\n", ugid);
    cmd_ugroup(&g, list, 1, admin);
    umember_list_free(list);
}
