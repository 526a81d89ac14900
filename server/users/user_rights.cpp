/*
 * Answers what a user may do and how a user is shown, working from one user record and, for many
 * fields, its permission group. Rights that grant something mostly pass through uinfo_get_pflag or
 * uinfo_get_pflag2, which ask for administrator status first and read the group's flag second.
 * Functions that take ids turn them into a record with local_user, and an unknown user becomes
 * null, which the checks answer with 0. A new account is filled in layers: the field table, then
 * the language and times of now, then the settings, then the default group. Readers by id return
 * static buffers, so a result lasts until the same reader runs again.
 */
#include "user_rights.h"

#include "common.h"
#include "emsg.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "lib_time.h"
#include "timer.h"
#include "tpl.h"
#include "uinfo.h"
#include "user.h"
#include "user_state.h"
#include "vars.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

// A null record counts as not local, so callers can pass a lookup result on without testing it
// first.
int is_local(const uinfo* u) { return u && u->hid == host_id(); }

int number_of(const char* text) { return text ? atoi(text) : 0; }

// One buffer per reader, so user_value does not overwrite user_email.
const char* field_copy(int hid, int uid, int n, char* bf, int size) {
    // Emptied first, so an unknown user gives "" and not the text left by the previous call.
    bf[0] = 0;
    // The last argument 1 lets deleted users be found as well, unlike local_user below, which
    // passes 0.
    const uinfo* u = uinfo_find(hid, uid, 1);
    if (u) ncpy(bf, uinfo_gets(u, n), size - 1);
    return bf;
}

// A local user as held in the hashes; deleted users count as unknown.
const uinfo* local_user(int hid, int uid) { return hid == host_id() ? uinfo_find(hid, uid, 0) : nullptr; }

} // namespace

// ---- Defaults ----

void uinfo_defaults2(uinfo* u, int all) {
    if (!u) return;
    for (int n = 0; n < UINFO_NSTRS; n++) {
        if (!all && (n == field_user || n == field_display)) continue;
        const char* def = user_field_row(0, n)->def;
        // An empty default is handed over as null, so a missing text and an empty one end up the
        // same.
        uinfo_set_num(u, n, def && *def ? def : nullptr);
    }
    for (int n = 0; n < UINFO_NINTS; n++) {
        if (!all && (n == field_birthday || n == field_details_visible)) continue;
        uinfo_seti_num(u, n, number_of(user_field_row(1, n)->def));
    }
    // Both flag loops run whatever all says, so a reused guest account loses the flags it had. A
    // missing default reads as 0 and clears the flag.
    for (int n = 0; n < UINFO_NFLAGS; n++) uinfo_setf_num(u, n, number_of(user_field_row(2, n)->def) != 0);
    for (int n = 0; n < UINFO_NFLAGS2; n++) uinfo_setf2_num(u, n, number_of(user_field_row(3, n)->def) != 0);
    // These values come after the loops on purpose: set earlier, they would be overwritten by the
    // table's defaults.
    uinfo_set_num(u, field_language, lang_current());
    uinfo_seti(u, field_template_set, lang_cur_tpl_num());
    uinfo_setf2(u, f_is_never_logged_in, 1);
    int now = static_cast<int>(time_now());
    uinfo_seti(u, field_last_online, now);
    uinfo_seti(u, field_last_online_real, now);
    tmsg("Setting defaults for user %d (%s)\n", u->uid, uinfo_gets(u, field_user));
    u->hid = host_id();
    // The settings only grant: a flag the defaults set stays set.
    static const struct {
        int setting, flag;
    } grants[] = {{INI_user_discussions, f_create_groups},
                  {INI_user_chats, f_create_chats},
                  {INI_user_global_discussions, f_create_global_groups},
                  {INI_user_modify_account, f_can_modify_account},
                  {INI_user_global_chats, f_create_global_chats},
                  {INI_user_broadcasts, f_broadcast}};
    for (const auto& g : grants)
        if (ini_true(g.setting)) uinfo_setf(u, g.flag, 1);
    // With no argument the group lookup gives the default group, or none.
    const uinfo* group = user_get_pgroup(nullptr);
    // Without a default group the field becomes 0, replacing what the integer loop stored.
    uinfo_seti(u, field_permissions, group ? group->uid : 0);
}

void uinfo_defaults(uinfo* u) { uinfo_defaults2(u, 1); }

// ---- Named readers ----

const char* uinfo_user(const uinfo* u) { return uinfo_gets(u, field_user); }
const char* uinfo_email(const uinfo* u) { return uinfo_gets(u, field_email); }
const char* uinfo_name(const uinfo* u) { return uinfo_gets(u, field_name); }
const char* uinfo_display(const uinfo* u) { return uinfo_gets(u, field_display); }
int uinfo_gender(const uinfo* u) { return uinfo_geti(u, field_gender); }

// The result -1 keeps an unknown birthday apart from age 0: uinfo_tpl_set shows ages from 0 up,
// and a search with an age range starting at 0 or above turns -1 away.
int uinfo_age(const uinfo* u) {
    int b = uinfo_geti(u, field_birthday);
    if (b <= 0) return -1;
    mydate birth {}, today {};
    lib_int_to_mydate(&birth, b);
    lib_mydate_now(&today);
    return lib_myage(&birth, &today);
}

int my_atoi(const char* text) { return number_of(text); }

const char* user_value(int hid, int uid, int n) {
    static char bf[5000];
    return field_copy(hid, uid, n, bf, sizeof bf);
}

const char* user_email(int hid, int uid) {
    static char bf[201];
    return field_copy(hid, uid, field_email, bf, sizeof bf);
}

const char* user_display(int hid, int uid) {
    static char bf[5000];
    return field_copy(hid, uid, field_display, bf, sizeof bf);
}

// The mean rating: a total of 9 over a count of 2 gives 4.5, where integer division would give 4.
// The test on count also prevents a division by zero.
double user_get_rating(const uinfo* u) {
    int value = uinfo_geti(u, field_total_rating_value), count = uinfo_geti(u, field_total_rating_count);
    if (count < 1 || value <= 0) return 0;
    return static_cast<double>(value) / count;
}

// ---- Administrators ----

int uinfo_isroot(const uinfo* u) {
    // Uids are unique only within a host, so without this test a user of another host could match
    // the first user's uid.
    if (!is_local(u)) return 0;
    // Only the remembered first user counts: that mark is written once, and
    // only for a first account made from the console or an administrator's address.
    int first = vars[VAR_FIRST_ADMIN_UID];
    // An unset mark is 0; the test first > 0 keeps it from matching a record whose uid is still 0.
    if (ini_true(INI_first_user_admin) && first > 0 && u->uid == first) return 1;
    return uinfo_getf_num_pgroup(u, f_root);
}

int user_isroot(int hid, int uid) { return uinfo_isroot(local_user(hid, uid)); }

int uinfo_admin_contact(const uinfo* u) { return uinfo_isroot(u); }

// Call this after the change is stored: the message depends on what uinfo_isroot says at this
// moment.
void user_admin_changed(const uinfo* u) {
    if (!u) return;
    if (uinfo_isroot(u))
        wmsg("Local user '%d:%s:%s' is now an administrator\n", u->uid, uinfo_user(u), uinfo_display(u));
    else
        wmsg("Local user '%d:%s:%s' is no longer an administrator\n", u->uid, uinfo_user(u), uinfo_display(u));
    // Clients show an administrator's status with a text appended.
    user_state_get_and_tell(u->hid, u->uid);
}

// ---- Rights ----

int uinfo_get_pflag(const uinfo* u, int flag) {
    if (!u) return 0;
    // The ids are looked up again, so administrator status comes from the record in the hashes,
    // while the flag below is read from the u passed in. A deleted user is not found there and is
    // judged by the flag alone.
    if (user_isroot(u->hid, u->uid)) return 1;
    return uinfo_getf_num_pgroup(u, flag);
}

int uinfo_get_pflag2(const uinfo* u, int flag) {
    if (!u) return 0;
    if (user_isroot(u->hid, u->uid)) return 1;
    return uinfo_getf2_num_pgroup(u, flag);
}

int user_can_create_chats(const uinfo* u) { return uinfo_get_pflag(u, f_create_chats); }
int user_can_create_groups(const uinfo* u) { return uinfo_get_pflag(u, f_create_groups); }
int user_can_create_global_groups(const uinfo* u) { return uinfo_get_pflag(u, f_create_global_groups); }
int user_can_create_global_chats(const uinfo* u) { return uinfo_get_pflag(u, f_create_global_chats); }
int user_can_modify_account(const uinfo* u) { return uinfo_get_pflag(u, f_can_modify_account); }
int user_can_create_ugroups(const uinfo* u) { return uinfo_get_pflag(u, f_create_ugroups); }
int user_ugroups_others_find(const uinfo* u) { return uinfo_get_pflag(u, f_ugroups_others_find); }
int user_ugroups_all_others_find(const uinfo* u) { return uinfo_get_pflag(u, f_ugroups_all_others_find); }
int user_ugroups_others_see(const uinfo* u) { return uinfo_get_pflag(u, f_ugroups_others_see); }
int user_can_delete_articles(const uinfo* u) { return uinfo_get_pflag(u, f_delete_articles); }
int user_can_modify_every_group(const uinfo* u) { return uinfo_get_pflag(u, f_modify_every_group); }
int user_can_modify_every_group_users(const uinfo* u) { return uinfo_get_pflag(u, f_modify_every_group_users); }
// This flag belongs to the second set, so it needs uinfo_get_pflag2; the first set would read an
// unrelated flag at the same index.
int user_can_invite_users(const uinfo* u) { return uinfo_get_pflag2(u, f_invite_create_accounts); }

int user_can_delete_articles2(int hid, int uid) { return user_can_delete_articles(local_user(hid, uid)); }
int user_can_modify_every_group2(int hid, int uid) { return user_can_modify_every_group(local_user(hid, uid)); }
int user_can_modify_every_group_users2(int hid, int uid) {
    return user_can_modify_every_group_users(local_user(hid, uid));
}

// The record already comes from the hashes, so uinfo_isroot is asked directly and a second lookup
// is saved.
int user_can_broadcast(int uid) {
    const uinfo* u = local_user(host_id(), uid);
    if (!u) return 0;
    return uinfo_isroot(u) ? 1 : uinfo_getf_num_pgroup(u, f_broadcast);
}

int user_is_exempt(const uinfo* u) { return u ? uinfo_getf_num_pgroup(u, f_is_exempt) : 0; }

// This flag takes a right away, so an administrator must get 0. Going through uinfo_get_pflag
// would answer 1 for administrators and block them.
int user_prevent_posting(const uinfo* u) {
    if (!is_local(u) || uinfo_isroot(u)) return 0;
    return uinfo_getf_num_pgroup(u, f_prevent_posting);
}

int user_prevent_posting2(int hid, int uid) { return user_prevent_posting(local_user(hid, uid)); }

// The group's flag forbids, so its value is negated, and administrators are let through before it
// is read.
int user_can_use_jabber_gateways(const uinfo* u) {
    if (!is_local(u)) return 0;
    if (uinfo_isroot(u)) return 1;
    return !uinfo_getf2_num_pgroup(u, f_disable_jabber);
}

// Read from and written to the user's own record, without the permission group lookup that the
// rights use.
int user_is_cached(const uinfo* u) { return uinfo_getf2(u, f_is_cached); }
void user_set_is_cached(uinfo* u, int on) { uinfo_setf2(u, f_is_cached, on); }

// ---- Presentation ----

const char* uinfo_display_guest_translate(const uinfo* u, char* bf) {
    if (!uinfo_getf(u, f_is_guest)) {
        ncpy(bf, uinfo_display(u), 4999);
        return bf;
    }
    const char* name = uinfo_user(u);
    // Scans to the first digit and lets atoi read on from there: login "ab12c3" gives 12. The cast
    // matters because isdigit is undefined for negative char values.
    const char* digit = name;
    while (*digit && !isdigit(static_cast<unsigned char>(*digit))) digit++;
    nsprintf(bf, 4999, "%s %d", lang_get("Guest"), *digit ? atoi(digit) : 1);
    return bf;
}

void uinfo_tpl_set(const uinfo* u, const char* prefix, int hide_pass) {
    if (!u) return;
    const char* p = prefix ? prefix : "";
    char bf[5000];
    for (int n = 0; n < UINFO_NSTRS; n++) {
        if (hide_pass && n == field_pass) continue;
        // The display name is the one text that may be replaced: a guest's goes through bf, whose
        // 5000 bytes are the size that function writes to.
        const char* v = n == field_display ? uinfo_display_guest_translate(u, bf) : uinfo_get_num_pgroup(u, n);
        tpl_set2(p, user_info(n), v);
    }
    // Only set flags produce a value; a clear flag leaves its name untouched, whereas
    // user_get_user_value answers "" for it.
    for (int n = 0; n < UINFO_NFLAGS; n++)
        if (uinfo_getf_num_pgroup(u, n)) tpl_set2(p, user_infof(n), "checked");
    for (int n = 0; n < UINFO_NFLAGS2; n++)
        if (uinfo_getf2_num_pgroup(u, n)) tpl_set2(p, user_infof2(n), "checked");
    char num[32];
    for (int n = 0; n < UINFO_NINTS; n++) {
        int v = uinfo_geti_num_pgroup(u, n);
        if (!v) continue;
        nsprintf(num, sizeof num - 1, "%d", v);
        tpl_set2(p, user_infoi(n), num);
    }
    nsprintf(num, sizeof num - 1, "%d", u->hid);
    tpl_set2(p, "hid", num);
    nsprintf(num, sizeof num - 1, "%d", u->uid);
    tpl_set2(p, "uid", num);
    int gender = uinfo_gender(u);
    // Builds the name from the code, so gender 1 sets t_gender_1 to "selected". Codes outside 0 to
    // 2 set nothing.
    if (gender >= 0 && gender <= 2) {
        dmsg("Gender was %d\n", gender);
        nsprintf(num, sizeof num - 1, "t_gender_%d", gender);
        tpl_set2(p, num, "selected");
    }
    int b = uinfo_geti(u, field_birthday);
    // The same limit as in uinfo_age: at 0 or below there is no birthday, and none of the b_
    // values are set.
    if (b > 0) {
        mydate d {};
        lib_int_to_mydate(&d, b);
        const char* month_name = lang_month_name(d.month);
        nsprintf(num, sizeof num - 1, "%d", d.day);
        tpl_set2(p, "b_day", num);
        nsprintf(num, sizeof num - 1, "%d", d.month);
        tpl_set2(p, "b_month", num);
        tpl_set2(p, "b_month_name", month_name);
        nsprintf(num, sizeof num - 1, "%d", d.year);
        tpl_set2(p, "b_year", num);
        nsprintf(bf, 4999, "%s %d %d", month_name, d.day, d.year);
        tpl_set2(p, "birthday_text", bf);
    }
    int age = uinfo_age(u);
    if (age >= 0) {
        nsprintf(num, sizeof num - 1, "%d", age);
        tpl_set2(p, "age", num);
    }
}

const char* user_get_user_value(const uinfo* u, const char* field) {
    if (!u || !field) return nullptr;
    // Ids and integer fields share this buffer, so a number must be used before the next call that
    // returns one.
    static char bf[32];
    // The ids are members of the record and are answered before the field tables are searched.
    if (!strcmp(field, "hid") || !strcmp(field, "uid")) {
        nsprintf(bf, sizeof bf - 1, "%d", field[0] == 'h' ? u->hid : u->uid);
        return bf;
    }
    int n = uinfo_index(field);
    // The password never reaches a page, hashed or not.
    if (n == field_pass) return nullptr;
    if (n >= 0) return uinfo_get_num_pgroup(u, n);
    // The lookups give a negative index for a name they do not hold, and the next table is tried:
    // texts, integers, flags, then the second flags.
    if ((n = uinfo_indexi(field)) >= 0) {
        nsprintf(bf, sizeof bf - 1, "%d", uinfo_geti_num_pgroup(u, n));
        return bf;
    }
    if ((n = uinfo_indexf(field)) >= 0) return uinfo_getf_num_pgroup(u, n) ? "checked" : "";
    if ((n = uinfo_indexf2(field)) >= 0) return uinfo_getf2_num_pgroup(u, n) ? "checked" : "";
    return nullptr;
}

