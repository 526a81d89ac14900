/*
 * Answers permission questions from three sources: server settings, the user's own record and the
 * permission group. Feature checks mostly funnel through feature_right. Contact checks parse the
 * communicate_with text into an id array and test group membership, while
 * user_restricted_groups_set edits that same text through the same parser and writer. The
 * remaining functions read or adjust single record fields for display.
 */
#include "user_restrict.h"

#include "common.h"
#include "emsg.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "safe.h"
#include "ugroup.h"
#include "uinfo.h"
#include "timer.h"
#include "user.h"
#include "user_login.h"

#include <cstdlib>
#include <cstring>

namespace {

// The setting on, the user not a guest kept to support talks; then
// administrators always, others unless their group disables the feature.
int feature_right(const uinfo* u, int setting, int disable_flag) {
    if (!ini_true(setting)) return 0;
    if (!u) return 1;
    // This comes before the administrator test, so a restricted guest is refused whatever other
    // rights the record has.
    if (user_guest_restrict(u)) return 0;
    if (uinfo_isroot(u)) return 1;
    return !uinfo_getf2_num_pgroup(u, disable_flag);
}

int ids_find(const int* ids, int n, int id) {
    for (int i = 0; i < n; i++)
        if (ids[i] == id) return i;
    return -1;
}

// 1 when local user uid is a member (receiving ones too) of one of the groups listed.
int member_of_any(const int* ids, int n, int uid) {
    for (int i = 0; i < n; i++)
        if (ugroup_is_member(ids[i], host_id(), uid, 0)) return 1;
    return 0;
}

} // namespace

int user_can_use_instant_messages(const uinfo* u) {
    return feature_right(u, INI_use_instant_messages, f_disable_instant_messages);
}

int user_can_use_chat_rooms(const uinfo* u) { return feature_right(u, INI_use_chat_rooms, f_disable_chat_rooms); }

int user_can_use_discussions(const uinfo* u) { return feature_right(u, INI_use_discussions, f_disable_discussions); }

int user_can_use_user_groups(const uinfo* u) {
    // Without a user both settings are needed, matching the instant message condition applied to a
    // real user below.
    if (!u) return ini_true(INI_use_user_groups) && ini_true(INI_use_instant_messages);
    if (!user_can_use_instant_messages(u)) return 0;
    return feature_right(u, INI_use_user_groups, f_disable_user_groups);
}

int user_can_use_todo_feature(const uinfo* u) {
    if (!ini_true(INI_use_todo)) return 0;
    if (!u) return 1;
    if (uinfo_isroot(u)) return 1;
    // Unlike feature_right, this refuses every guest who is not an administrator, whatever the
    // guest setting says.
    if (user_guest_restrict(u) || uinfo_is_guest(u)) return 0;
    return !uinfo_getf2_num_pgroup(u, f_disable_todo_feature);
}

int uinfo_is_guest(const uinfo* u) { return uinfo_getf(u, f_is_guest); }

int user_guest_restrict(const uinfo* u) {
    return ini_true(INI_guest_logins_for_online_support_only) && uinfo_is_guest(u);
}

// ---- Restricted user groups ----

int user_restricted_groups_parse(const char* text, int* ids) {
    int n = 0;
    for (const char* p = text ? text : ""; *p && n < USER_RESTRICTED_MAX;) {
        const int id = atoi(p);
        // atoi stops at the comma, and items that are not positive are skipped: "5,,7," gives 5
        // and 7. ids needs room for USER_RESTRICTED_MAX numbers.
        if (id > 0) ids[n++] = id;
        const char* comma = strchr(p, ',');
        if (!comma) break;
        p = comma + 1;
    }
    return n;
}

char* user_restricted_groups_to_text(char* bf, int size, const int* ids, int n) {
    if (size <= 0) return bf;
    bf[0] = 0;
    int used = 0;
    // An int and its comma take at most 12 characters, so 50 ids need at most 600 and fit the 1000
    // bytes user_restricted_groups_set provides.
    for (int i = 0; i < n && size - used >= 21; i++) used += nsprintf(bf + used, size - used - 1, "%d,", ids[i]);
    return bf;
}

void user_restricted_groups_set(int uid, int ugid, int add) {
    tmsg("user_restricted_groups_set(%d,%d,%d)\n", uid, ugid, add);
    if (uid < 1) return;
    const uinfo* u = uinfo_find(host_id(), uid, 0);
    if (!u) return;
    int ids[USER_RESTRICTED_MAX];
    int n = user_restricted_groups_parse(uinfo_gets(u, field_communicate_with), ids);
    const int at = ids_find(ids, n, ugid);
    if (add) {
        // Adding a group already listed, or to a full list, returns without saving.
        if (at >= 0 || n >= USER_RESTRICTED_MAX) return;
        ids[n++] = ugid;
    } else {
        if (at < 0) return;
        // Removing 3 from 3,5,8 gives 8,5. Removing the sole entry leaves an empty field, which
        // lifts the restriction altogether.
        ids[at] = ids[--n];
    }
    char text[1000];
    user_restricted_groups_to_text(text, sizeof text, ids, n);
    tmsg("user_restricted_groups_set(%d,%d,%d) saving (%s)\n", uid, ugid, add, text);
    // The change is made on a duplicate, which this function owns and frees whether or not the
    // save succeeds.
    uinfo* c = uinfo_find_dup(host_id(), uid, 0);
    if (!c) return;
    if (!uinfo_sets(c, field_communicate_with, text)) imsg("Can't set the user groups of user %d\n", uid);
    else if (!uinfo_save(c, 1)) imsg("Can't save the user groups of user %d\n", uid);
    uinfo_free(c);
}

int user_can_communicate_with(int uid, int other) {
    if (uid < 1 || other < 1) return 1;
    const uinfo* a = uinfo_find(host_id(), uid, 0);
    if (!a) return 0;
    if (uinfo_isroot(a)) return 1;
    int ids[USER_RESTRICTED_MAX];
    int n = user_restricted_groups_parse(uinfo_gets(a, field_communicate_with), ids);
    // When uid has a list, that list alone decides; the other user's list is consulted only when
    // uid has none. The argument order therefore matters, as it does for the administrator pass
    // above.
    if (n) return member_of_any(ids, n, other);
    const uinfo* b = uinfo_find(host_id(), other, 0);
    if (!b) return 0;
    n = user_restricted_groups_parse(uinfo_gets(b, field_communicate_with), ids);
    return !n || member_of_any(ids, n, uid);
}

// ---- Status messages ----

const char* uinf_status_message(const uinfo* u, int hide_by_state, int add_mark) {
    // One static buffer serves all calls, so a caller must copy the text before asking for a
    // second user's.
    static char bf[5000];
    bf[0] = 0;
    if (!u) return bf;
    const int root = uinfo_isroot(u);
    const char* msg = uinfo_gets(u, field_status_message);
    const char* mark = ini_get(INI_append_admin_status_text);
    // The *mark test is needed because strcasestr finds an empty string in any text, which would
    // blank every ordinary user's message.
    if (*mark && !root && (strcasestr(msg, mark) || strcasestr(msg, lang_get(mark)))) msg = "";
    if (hide_by_state && (u->state == 2 || u->state == 3)) msg = "";
    if (root && add_mark && *mark) {
        // Mark "Admin" and message "Back soon" give "Admin, Back soon". A message hidden by state
        // is already empty here, so the mark then stands alone.
        if (*msg) nsprintf(bf, sizeof bf - 1, "%s, %s", mark, msg);
        else ncpy(bf, mark, sizeof bf - 1);
    } else {
        ncpy(bf, msg, sizeof bf - 1);
    }
    return bf;
}

// ---- Record views ----

const uinfo* uinfo_inf(const loggedin* r) { return r ? uinfo_find(r->hid, r->uid, 0) : nullptr; }

int uinfo_online_ago_restore(uinfo* u) {
    const int ago = uinfo_geti(u, field_last_online);
    // At time 10000 a value of 300 becomes 9700 and 300 is returned. Run it once per received
    // record: a second call would take 9700 for an age and turn it back into 300.
    uinfo_seti(u, field_last_online, ago < 0 ? 0 : static_cast<int>(time_now() - ago));
    return ago;
}

int user_get_gender(int hid, int uid) {
    const uinfo* u = uinfo_find(hid, uid, 0);
    return u ? uinfo_geti(u, field_gender) : 0;
}
