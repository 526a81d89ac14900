#include "ugroup_rights.h"

#include "cgilib.h"
#include "cmd.h"
#include "decode.h"
#include "emsg.h"
#include "friends.h"
#include "host_queue.h"
#include "lib.h"
#include "lib_encode.h"
#include "recipients.h"
#include "safe.h"
#include "ugroup.h"
#include "uinfo.h"
#include "user.h"
#include "user_list.h"
#include "user_pgroups.h"
#include "user_restrict.h"
#include "user_rights.h"

#include <cstdlib>
#include <cstring>

namespace {

int bit(int flags, int b) { return ugroup_flag(flags, b); }
int with_bit(int flags, int b, int on) { return on ? flags | (1 << b) : flags & ~(1 << b); }

int is_local_user(int hid, int uid) { return hid == host_id() && uid >= 1; }

// The name and second text under which member m is made a friend: a user's
// name and full user name, or an address's display part and bare address.
void friend_texts(const umember* m, char* name, char* second) {
    if (m->uid == UMEMBER_EMAIL_UID) {
        ncpy(name, lib_extract_email_name(m->name), 4999);
        lib_extract_email_bf(m->name, second, 5000);
    } else {
        ncpy(name, m->name, 4999);
        cmd_full_username(second, m->hid, m->uid);
    }
}

// Queues a host command with its values form-encoded, and sends at once;
// 0 when it could not be queued.
int tell_host(int hid, const char* word, int uid, int ugid, int flags, const char* name) {
    char data[5000];
    nsprintf(data, sizeof data - 1, "uid=%d&ugid=%d&flags=%d&name=%s", uid, ugid, flags, lib_encode(name));
    return hosts_must_tell(hid, word, data, 1);
}

void append(umember** list, umember* e) {
    umember** at = list;
    while (*at) at = &(*at)->next;
    *at = e;
}

} // namespace

// ---- Rights ----

int ugroup_is_private(const ugroup* g) { return !bit(g->flags, UGROUP_PUBLIC); }
int ugroup_others_can_find(const ugroup* g) { return bit(g->flags, UGROUP_NON_MEMBERS_CAN_FIND); }
int ugroup_others_can_add_themself(const ugroup* g) { return ugroup_others_can_find(g); }

int umember_can_view(const ugroup* g, const umember* m) {
    if (ugroup_is_private(g)) return m && bit(m->flags, UMEMBER_CAN_CHANGE_UGROUP);
    return ugroup_others_can_find(g) || m;
}

int umember_can_view_members(const ugroup* g, const umember* m, umember* list) {
    if (m) return bit(m->flags, UMEMBER_CAN_VIEW_MEMBERS);
    if (ugroup_others_can_find(g)) return bit(umember_default_flags(g, list), UMEMBER_CAN_VIEW_MEMBERS);
    return 0;
}

int umember_can_remove_self(const ugroup*, const umember* m) {
    return m && !bit(m->flags, UMEMBER_CAN_CHANGE_UGROUP) && bit(m->flags, UMEMBER_CAN_REMOVE_SELF);
}

int umember_can_change_own_receive(const ugroup*, const umember* m) {
    return m && bit(m->flags, UMEMBER_CAN_CHANGE_RECEIVE);
}

int umember_can_change_members(const ugroup*, const umember* m) {
    return m && bit(m->flags, UMEMBER_CAN_CHANGE_UGROUP);
}

int umember_can_change_ugroup(const ugroup* g, const umember* m) { return umember_can_change_members(g, m); }
int umember_can_view_defaults(const ugroup* g, const umember* m) { return umember_can_change_members(g, m); }
int umember_can_change_defaults(const ugroup* g, const umember* m) { return umember_can_change_members(g, m); }

// ---- Member changes ----

int umembers_set(int ugid, umember** list, int hid, int uid, const char* name, int flags, int keep_flags) {
    umember* e = umember_find(*list, hid, uid, name);
    if (!e) {
        e = umember_create(hid, uid, name, with_bit(flags, UMEMBER_CHANGED, 1));
        append(list, e);
        if (bit(flags, UMEMBER_RECEIVE)) ugroup_new_receiver(ugid, e, *list);
        return 1;
    }
    int changed = 0, starts = 0, stops = 0;
    if (!keep_flags) {
        const int was = bit(e->flags, UMEMBER_RECEIVE), now = bit(flags, UMEMBER_RECEIVE);
        starts = !was && now;
        stops = was && !now;
        changed = flags != e->flags;
        e->flags = flags;
    }
    ncpy(e->name, name ? name : "", UMEMBER_NAME_SIZE - 1);
    if (changed) e->flags = with_bit(e->flags, UMEMBER_CHANGED, 1);
    if (starts) ugroup_new_receiver(ugid, e, *list);
    if (stops) ugroup_ex_receiver(ugid, e, *list);
    return changed;
}

void ugroup_new_receiver(int ugid, const umember* m, umember* list) {
    tmsg("*** ugroup_new_receiver(%d,%d:%d:%s)\n", ugid, m->hid, m->uid, m->name);
    ugroup g;
    if (!ugroup_get(ugid, &g)) return;
    if (bit(g.flags, UGROUP_RESTRICTED_COMMUNICATION) && is_local_user(m->hid, m->uid))
        user_restricted_groups_set(m->uid, ugid, 1);
    if (!bit(g.flags, UGROUP_ADD_FRIENDS)) return;
    char name[5000], second[5000];
    friend_texts(m, name, second);
    for (umember* x = list; x; x = x->next) {
        if (x->uid == 0 || !bit(x->flags, UMEMBER_RECEIVE) || x->hid != host_id() || x->uid == UMEMBER_EMAIL_UID ||
            ugroup_members_equal(x, m))
            continue;
        if (!user_is_friend(x->uid, m->hid, m->uid, m->name)) user_friends_add(x->uid, m->hid, m->uid, name, second);
    }
    ugroup_add_all_friends_for(m, list);
}

void ugroup_ex_receiver(int ugid, const umember* m, umember*) {
    tmsg("*** ugroup_ex_receiver(%d,%d:%d:%s)\n", ugid, m->hid, m->uid, m->name);
    ugroup g;
    if (!ugroup_get(ugid, &g)) return;
    // Friends made while he received stay friends.
    if (bit(g.flags, UGROUP_RESTRICTED_COMMUNICATION) && is_local_user(m->hid, m->uid))
        user_restricted_groups_set(m->uid, ugid, 0);
}

void ugroup_add_all_friends_for(const umember* m, umember* list) {
    if (!is_local_user(m->hid, m->uid) || !bit(m->flags, UMEMBER_RECEIVE)) return;
    user_add_friends_begin(m->uid, 0);
    char name[5000], second[5000];
    for (umember* x = list; x; x = x->next) {
        if (x->uid == 0 || !bit(x->flags, UMEMBER_RECEIVE) || ugroup_members_equal(x, m)) continue;
        if (user_is_friend(m->uid, x->hid, x->uid, x->name)) continue;
        friend_texts(x, name, second);
        user_add_friends_do_one(x->hid, x->uid, name, second, 1);
    }
    user_add_friends_end();
}

void ugroup_do_all_friends(int ugid, umember* list) {
    ugroup g;
    const int found = ugroup_get(ugid, &g) != nullptr;
    tmsg("*** ugroup_do_all_friends(%d)\n", ugid);
    if (!found) return;
    for (umember* m = list; m; m = m->next) {
        tmsg("*** ugroup_do_all_friends_one(%s)\n", m->name);
        ugroup_add_all_friends_for(m, list);
    }
}

int umembers_sub_set(int group_hid, int ugid, const char* group_name, int member_hid, int member_uid, int flags,
                     int check) {
    tmsg("umember_sub_set(%d,%d,%s,%d,%d,%d)\n", group_hid, ugid, group_name, member_hid, member_uid, flags);
    const int remove = bit(flags, UMEMBER_DELETED) || (!bit(flags, UMEMBER_CAN_FIND) && !bit(flags, UMEMBER_CAN_SEE));
    if (member_hid != host_id()) {
        return tell_host(member_hid, "umember_sub_set", member_uid, ugid, flags, group_name);
    }
    // The default entry and address members have no list of their own.
    if (member_uid < 1) return 1;
    if (remove) return user_ugroup_del(member_uid, group_hid, ugid);
    if (check) {
        // Another server may not make the group visible or personal on its own.
        user_list* had = user_ugroup_find(member_uid, group_hid, ugid);
        const int had_flags = had ? had->flags : 0;
        if (had) user_friend_free_one(had);
        if (!bit(had_flags, UMEMBER_CAN_SEE)) flags = with_bit(flags, UMEMBER_CAN_SEE, 0);
        if (!bit(had_flags, UMEMBER_PERSONAL)) flags = with_bit(flags, UMEMBER_PERSONAL, 0);
    }
    return user_ugroup_set(member_uid, group_hid, ugid, flags, group_name);
}

int ugroup_member_set(int group_hid, int ugid, const char* name, int member_hid, int member_uid, int flags) {
    int out_flags = 0;
    char out_name[UGROUP_NAME_SIZE];
    return ugroup_member_set2(group_hid, ugid, name, member_hid, member_uid, flags, &out_flags, out_name, 0);
}

int ugroup_member_set2(int group_hid, int ugid, const char* name, int member_hid, int member_uid, int flags,
                       int* out_flags, char* out_name, int force) {
    tmsg("ugroup_member_set2(%d,%d,%s,%d,%d,%d)\n", group_hid, ugid, name, member_hid, member_uid, flags);
    if (group_hid != host_id()) {
        return tell_host(group_hid, "ugroup_member_set", member_uid, ugid, flags, name);
    }
    ugroup g;
    if (!ugroup_get(ugid, &g)) return 0;
    umember* list = ugroup_members_get(ugid);
    if (!list) return 0;
    ncpy(out_name, g.name, UGROUP_NAME_SIZE - 1);
    umember* e = umember_find(list, member_hid, member_uid, name);
    int changed = 0;
    if (!e) {
        tmsg("Not there (%d,%d) - adding\n", member_hid, member_uid);
        const int may_add = ugroup_others_can_add_themself(&g);
        if (!may_add && !force) {
            umember_list_free(list);
            return 0;
        }
        e = umember_get_default_member(&g, list);
        if (force && !may_add) e->flags = with_bit(e->flags, UMEMBER_PERSONAL, 1);
        e->flags = with_bit(e->flags, UMEMBER_CAN_REMOVE_SELF, 1);
        if (bit(e->flags, UMEMBER_RECEIVE)) e->flags = with_bit(e->flags, UMEMBER_CAN_CHANGE_RECEIVE, 1);
        ncpy(e->name, name ? name : "", UMEMBER_NAME_SIZE - 1);
        e->hid = member_hid;
        e->uid = member_uid;
        e->next = nullptr;
        append(&list, e);
        changed = 1;
    }
    const int before = e->flags;
    e->flags = with_bit(e->flags, UMEMBER_CAN_SEE, bit(flags, UMEMBER_CAN_SEE));
    if (bit(e->flags, UMEMBER_CAN_CHANGE_RECEIVE))
        e->flags = with_bit(e->flags, UMEMBER_RECEIVE, bit(flags, UMEMBER_RECEIVE));
    if (e->flags != before) changed = 1;
    *out_flags = e->flags;
    if (changed && !umembers_save(ugid, list)) imsg("Can't save the members of user group %d\n", ugid);
    umember_list_free(list);
    return 1;
}

void ugroup_set_receive_flag(int ugid, int hid, int uid, const char* name, int receive) {
    tmsg("ugroup_set_receive_flag(%d,%d,%d,%s,%d)", ugid, hid, uid, name, receive);
    ugroup g;
    if (!ugroup_get(ugid, &g)) return;
    umember* list = ugroup_members_get(ugid);
    int flags = umember_default_flags(&g, list);
    if (const umember* m = umember_find(list, hid, uid, name)) {
        if (bit(m->flags, UMEMBER_RECEIVE) == (receive ? 1 : 0)) {
            umember_list_free(list);
            return;
        }
        flags = m->flags;
    }
    flags = with_bit(flags, UMEMBER_RECEIVE, receive);
    umembers_set(ugid, &list, hid, uid, name, flags, 0);
    umembers_clear_changed(list);
    if (!umembers_save(ugid, list)) imsg("Can't save the members of user group %d\n", ugid);
    umembers_sub_set(host_id(), ugid, g.name, hid, uid, flags, 0);
    ugroup_tell_reload(hid, uid);
    umember_list_free(list);
}

void umembers_remove_deleted(int ugid, umember** list, int restricted) {
    for (umember** at = list; *at;) {
        umember* e = *at;
        if (!bit(e->flags, UMEMBER_DELETED)) {
            at = &e->next;
            continue;
        }
        *at = e->next;
        if (restricted && is_local_user(e->hid, e->uid)) user_restricted_groups_set(e->uid, ugid, 0);
        e->next = nullptr;
        umember_list_free(e);
    }
}

void ugroup_delete(int ugid) {
    ugroup g;
    if (!ugroup_get(ugid, &g)) return;
    const int restricted = bit(g.flags, UGROUP_RESTRICTED_COMMUNICATION);
    umember* list = ugroup_members_get(ugid);
    for (umember* e = list; e; e = e->next) {
        e->flags = with_bit(e->flags, UMEMBER_DELETED, 1);
        umembers_sub_set(host_id(), ugid, g.name, e->hid, e->uid, e->flags, 0);
        if (restricted && is_local_user(e->hid, e->uid)) user_restricted_groups_set(e->uid, ugid, 0);
    }
    umember_list_free(list);
    umembers_save(ugid, nullptr);
    g.flags = with_bit(g.flags, UGROUP_DELETED, 1);
    if (!ugroup_set(&g)) imsg("Can't mark user group %d deleted\n", ugid);
    user_change_num_ugroups(g.creator, -1);
}

void ugroups_join_list(const uinfo* u, const char* text, int force) {
    tmsg("ugroups_join_list(%s,%d)\n", text ? text : "", force);
    if (!u || u->hid != host_id()) return;
    char bf[5000];
    ncpy(bf, text ? text : "", 4999);
    int ids[1000], n = 0;
    for (char* item = bf; item && n < 1000;) {
        char* comma = strchr(item, ',');
        if (comma) *comma = 0;
        const char* dash = strchr(item, '-');
        const char* digits = dash ? dash + 1 : item;
        char* end = nullptr;
        const long id = strtol(digits, &end, 10);
        if (end != digits && id > 0 && id <= 0x7fffffff) ids[n++] = static_cast<int>(id);
        item = comma ? comma + 1 : nullptr;
    }
    user_list* own = user_ugroups_read(u->uid);
    for (int i = 0; i < n; i++) {
        tmsg("doing ugroup [%d]\n", ids[i]);
        ugroup g;
        if (!ugroup_get(ids[i], &g)) continue;
        user_list* had = user_list_find(own, host_id(), ids[i]);
        if (had && !force) continue;
        umember* list = ugroup_members_get(ids[i]);
        const int flags = umember_default_flags(&g, list);
        umembers_set(ids[i], &list, host_id(), u->uid, uinfo_display(u), flags, 0);
        umembers_clear_changed(list); // the mark belongs to an edit, not to the file
        if (!umembers_save(ids[i], list)) imsg("Can't save the members of user group %d\n", ids[i]);
        umember_list_free(list);
        if (had) {
            had->flags = flags;
        } else {
            user_list** at = &own;
            while (*at) at = &(*at)->next;
            *at = user_list2_create_entry(host_id(), ids[i], flags, g.name);
        }
    }
    if (n) user_ugroups_save(u->uid, own);
    user_friends_free(own);
}

int ugroup_del_all_ugroups_of_user(int uid) {
    user_list* own = user_ugroups_read(uid);
    for (const user_list* o = own; o; o = o->next) {
        if (o->hid != host_id()) continue;
        umember* list = ugroup_members_get(o->id);
        if (!list) continue;
        for (umember** at = &list; *at;) {
            umember* e = *at;
            if (!ugroup_member_equal(e, host_id(), uid, "")) {
                at = &e->next;
                continue;
            }
            *at = e->next;
            e->next = nullptr;
            umember_list_free(e);
        }
        umembers_save(o->id, list);
        umember_list_free(list);
    }
    user_friends_free(own);
    return 1;
}

void user_ugroups_change_hid(int uid, int old_hid, int new_hid) {
    tmsg("user_ugroups_change_hid(%d,%d,%d)\n", uid, old_hid, new_hid);
    user_list* own = user_ugroups_read(uid);
    for (user_list* o = own; o; o = o->next)
        if (o->hid == old_hid) o->hid = new_hid;
    user_ugroups_save(uid, own);
    user_friends_free(own);
}

// ---- Host commands ----

void cmd_remote_umember_sub_set() {
    // Only a user of ours gets a list written.
    if (uinfo_find(host_id(), form_find_int("uid"), 0))
        umembers_sub_set(form_find_int("host_id"), form_find_int("ugid"), form_find("name"), host_id(),
                         form_find_int("uid"), form_find_int("flags"), 1);
    hprint("1 OK\r\n");
}

void cmd_remote_ugroup_member_set() {
    ugroup_member_set(host_id(), form_find_int("ugid"), form_find("name"), form_find_int("host_id"),
                      form_find_int("uid"), form_find_int("flags"));
    hprint("1 OK\r\n");
}
