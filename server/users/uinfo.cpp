/*
 * Builds, copies, changes and serialises user records whose fields are found by number in four
 * tables. A row's position is also the array index or flag bit in the record, the enum value in
 * the header and the number in saved lines, so rows must keep their place. uinfo_to_file2 turns a
 * record into one line of items separated by bars, and uinfo_parse_fn turns such a line back into
 * a record. Both use buffers in S, so they are not for several threads at once. uinfo_hash_new and
 * uinfo_hash_matches work only in memory the caller passes in.
 */
#include "uinfo.h"

#include "decode.h"
#include "dmalloc.h"
#include "emsg.h"
#include "ini.h"
#include "lib_time.h"
#include "timer.h"
#include "user.h"
#include "user_ext_auth.h"
#include "user_pgroups.h"
#include "xlate.h"
#include "zmalloc.h"

#include <crypt.h>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// name, public, max, label, default, usage, change, type, order, from group, help
uinfo_field strs_table[UINFO_NSTRS] = {
    {"user", 1, 50, nullptr, nullptr, 2, 2, 0, 0, 0, nullptr},
    {"pass", 0, 50, nullptr, nullptr, 2, 0, 0, 0, 0, nullptr},
    {"email", 1, 100, nullptr, nullptr, 1, 0, 0, 0, 0, nullptr},
    {"name", 1, 100, nullptr, nullptr, 1, 0, 0, 0, 0, nullptr},
    {"display", 1, 50, nullptr, nullptr, 2, 0, 0, 0, 0, nullptr},
    {"hello", 1, 1000, nullptr, nullptr, 1, 0, 0, 0, 0, nullptr},
    {"country", 1, 100, nullptr, nullptr, 1, 0, 0, 0, 0, nullptr},
    {"city", 1, 100, nullptr, nullptr, 1, 0, 0, 0, 0, nullptr},
    {"quota", 0, 50, nullptr, nullptr, 1, 1, 0, 0, 1, nullptr},
    {"phone", 1, 50, nullptr, nullptr, 1, 0, 0, 0, 0, nullptr},
    {"fax", 1, 50, nullptr, nullptr, 0, 0, 0, 0, 0, nullptr},
    {"address", 1, 50, nullptr, nullptr, 0, 0, 0, 0, 0, nullptr},
    {"state", 1, 50, nullptr, nullptr, 0, 0, 0, 0, 0, nullptr},
    {"zip_code", 1, 50, nullptr, nullptr, 0, 0, 0, 0, 0, nullptr},
    {"email_home", 1, 50, nullptr, nullptr, 0, 0, 0, 0, 0, nullptr},
    {"phone_home", 1, 50, nullptr, nullptr, 0, 0, 0, 0, 0, nullptr},
    {"fax_home", 1, 50, nullptr, nullptr, 0, 0, 0, 0, 0, nullptr},
    {"custom0", 0, 50, nullptr, nullptr, 0, 0, 0, 0, 0, nullptr},
    {"custom1", 0, 50, nullptr, nullptr, 0, 0, 0, 0, 0, nullptr},
    {"custom2", 0, 50, nullptr, nullptr, 0, 0, 0, 0, 0, nullptr},
    {"custom3", 0, 50, nullptr, nullptr, 0, 0, 0, 0, 0, nullptr},
    {"custom4", 0, 50, nullptr, nullptr, 0, 0, 0, 0, 0, nullptr},
    {"custom5", 0, 50, nullptr, nullptr, 0, 0, 0, 0, 0, nullptr},
    {"custom6", 0, 50, nullptr, nullptr, 0, 0, 0, 0, 0, nullptr},
    {"custom7", 0, 50, nullptr, nullptr, 0, 0, 0, 0, 0, nullptr},
    {"custom8", 0, 50, nullptr, nullptr, 0, 0, 0, 0, 0, nullptr},
    {"custom9", 1, 50, nullptr, nullptr, 1, 0, 0, 0, 0, nullptr},
    {"language", 1, 100, nullptr, nullptr, 1, 0, 1, 0, 0, nullptr},
    {"last_ip", 0, 50, nullptr, nullptr, 1, 4, 0, 0, 0, nullptr},
    {"status_message", 1, 50, nullptr, nullptr, 1, 4, 0, 0, 0, nullptr},
    {"certificate", 1, 10000, nullptr, nullptr, 1, 4, 0, 0, 0, nullptr},
    {"communicate_with", 0, 1000, nullptr, nullptr, 1, 4, 0, 0, 0, nullptr},
};

// Row n describes ints[n], which is saved as "n=value". A table needs as many rows as its constant
// says: a missing one would have a null name, which index_in passes to strcmp.
uinfo_field ints_table[UINFO_NINTS] = {
    {"birthday", 1, 0, nullptr, nullptr, 1, 0, 0, 0, 0, nullptr},
    {"update_num", 1, 0, nullptr, nullptr, 2, 4, 0, 0, 0, nullptr},
    {"gender", 1, 0, nullptr, nullptr, 1, 0, 1, 0, 0, nullptr},
    {"last_online", 1, 0, nullptr, nullptr, 2, 4, 0, 0, 0, nullptr},
    {"details_visible", 0, 0, nullptr, nullptr, 1, 0, 1, 0, 0, nullptr},
    {"messages_from", 0, 0, nullptr, nullptr, 1, 0, 1, 0, 0, nullptr},
    {"permissions", 0, 0, nullptr, nullptr, 1, 1, 2, 0, 0, nullptr},
    {"file_quota_used", 0, 0, nullptr, nullptr, 2, 4, 0, 0, 0, nullptr},
    {"last_used", 1, 0, nullptr, nullptr, 2, 4, 0, 0, 0, nullptr},
    {"template_set", 1, 0, nullptr, nullptr, 2, 4, 0, 0, 0, nullptr},
    {"ads_seen", 0, 0, nullptr, nullptr, 1, 4, 0, 0, 0, nullptr},
    {"ads_clicked", 0, 0, nullptr, nullptr, 1, 4, 0, 0, 0, nullptr},
    {"last_ad_clicked_at", 0, 0, nullptr, nullptr, 1, 4, 0, 0, 0, nullptr},
    {"time_diff", 1, 0, nullptr, nullptr, 1, 4, 0, 0, 0, nullptr},
    {"last_online_real", 0, 0, nullptr, nullptr, 2, 4, 0, 0, 0, nullptr},
    {"show_features", 0, 0, nullptr, nullptr, 1, 4, 0, 0, 0, nullptr},
    {"total_posts", 0, 0, nullptr, nullptr, 1, 4, 0, 0, 0, nullptr},
    {"total_posts_rated", 0, 0, nullptr, nullptr, 1, 4, 0, 0, 0, nullptr},
    {"total_rating_value", 0, 0, nullptr, nullptr, 1, 4, 0, 0, 0, nullptr},
    {"total_rating_count", 0, 0, nullptr, nullptr, 1, 4, 0, 0, 0, nullptr},
};

// Flag rows differ only in name, usage, change and group mark; the fixed parts make them public,
// without a maximum and of type -1.
#define FLAG_ROW(name, usage, change, group) {name, 1, 0, nullptr, nullptr, usage, change, -1, 0, group, nullptr}
uinfo_field flags_table[UINFO_NFLAGS] = {
    FLAG_ROW("f_anychat", 0, -1, 0),
    FLAG_ROW("f_students", 0, -1, 0),
    FLAG_ROW("f_20plus", 0, -1, 0),
    FLAG_ROW("f_30plus", 0, -1, 0),
    FLAG_ROW("f_40plus", 0, -1, 0),
    FLAG_ROW("f_50plus", 0, -1, 0),
    FLAG_ROW("f_child", 0, -1, 0),
    FLAG_ROW("f_create_chats", 1, 1, 1),
    FLAG_ROW("f_create_groups", 1, 1, 1),
    FLAG_ROW("f_root", 1, 1, 1),
    FLAG_ROW("f_master_ok", 1, 4, 0),
    FLAG_ROW("f_deleted", 1, 4, 0),
    FLAG_ROW("f_broadcast", 1, 1, 1),
    FLAG_ROW("f_create_global_groups", 1, 1, 1),
    FLAG_ROW("f_create_global_chats", 1, 1, 1),
    FLAG_ROW("f_can_modify_account", 1, 1, 1),
    FLAG_ROW("f_local_visible", 1, 0, 0),
    FLAG_ROW("f_done_setup", 1, 4, 0),
    FLAG_ROW("f_banned", 1, 1, 0),
    FLAG_ROW("f_default", 1, 4, 0),
    FLAG_ROW("f_create_ugroups", 1, 1, 1),
    FLAG_ROW("f_ugroups_others_find", 1, 1, 1),
    FLAG_ROW("f_ugroups_all_others_find", 1, 1, 1),
    FLAG_ROW("f_ugroups_others_see", 1, 1, 1),
    FLAG_ROW("f_is_guest", 1, 4, 0),
    FLAG_ROW("f_is_exempt", 1, 1, 1),
    FLAG_ROW("f_delete_articles", 1, 1, 1),
    FLAG_ROW("f_prevent_posting", 1, 1, 1),
    FLAG_ROW("f_modify_every_group", 1, 1, 1),
    FLAG_ROW("f_modify_every_group_users", 1, 1, 1),
};

// These bits live in the second word, flags2, and count from 0 again: bit 9 here is
// f_disable_todo_feature, while bit 9 of flags is f_root.
uinfo_field flags2_table[UINFO_NFLAGS2] = {
    FLAG_ROW("f_internal_auth_user", 1, 4, 0),
    FLAG_ROW("f_invite_create_accounts", 1, 1, 1),
    FLAG_ROW("f_is_cached", 1, 4, 0),
    FLAG_ROW("f_is_never_logged_in", 1, 4, 0),
    FLAG_ROW("f_disable_jabber", 1, 1, 1),
    FLAG_ROW("f_disable_chat_rooms", 1, 1, 1),
    FLAG_ROW("f_disable_discussions", 1, 1, 1),
    FLAG_ROW("f_disable_user_groups", 1, 1, 1),
    FLAG_ROW("f_disable_instant_messages", 1, 1, 1),
    FLAG_ROW("f_disable_todo_feature", 1, 1, 1),
};
#undef FLAG_ROW

// Table numbers for index_in and user_field_row: 0 texts, 1 integers, 2 flags, 3 flags2.
// table_rows must keep the same order, as it bounds the searches in these tables.
uinfo_field* const tables[4] = {strs_table, ints_table, flags_table, flags2_table};
const int table_rows[4] = {UINFO_NSTRS, UINFO_NINTS, UINFO_NFLAGS, UINFO_NFLAGS2};

// Hooks and buffers shared by all calls. line holds the writer's result and work the parser's
// copy; they are separate, so a line just written can be parsed without overwriting its source.
struct {
    const uinfo* (*pgroup)(const uinfo*) = nullptr;
    int (*outside_check)() = nullptr;
    char line[UINFO_LINE_SIZE];
    char work[UINFO_LINE_SIZE];
} S;

// The match is case-sensitive. The table number is not checked here and must be 0 to 3.
int index_in(int table, const char* name) {
    if (!name) return -1;
    for (int i = 0; i < table_rows[table]; i++)
        if (!strcmp(tables[table][i].name, name)) return i;
    return -1;
}

// Gives the user's own record when there is no group, so callers need no null test. An installed
// hook replaces user_get_pgroup altogether.
const uinfo* pgroup_of(const uinfo* u) {
    const uinfo* g = S.pgroup ? S.pgroup(u) : user_get_pgroup(u);
    return g ? g : u;
}

// Compact records come from zmalloc_aligned2 and the others from d_malloc, so uinfo_free suits
// only the second kind. state stays 1 unless a copy or an s item in a parsed line replaces it.
uinfo* alloc_record(int compact) {
    uinfo* u = compact ? static_cast<uinfo*>(zmalloc_aligned2(sizeof(uinfo)))
                       : static_cast<uinfo*>(d_malloc(sizeof(uinfo)));
    if (compact) memset(u, 0, sizeof(uinfo));
    u->state = 1;
    return u;
}

// Copy of the fields a short or full copy shares.
void copy_head(uinfo* d, const uinfo* u) {
    // own_strs, the line position and next stay out of this, because they describe one record's
    // memory and place rather than the user.
    d->version = u->version;
    d->flags = u->flags;
    d->flags2 = u->flags2;
    d->hid = u->hid;
    d->uid = u->uid;
    d->private_strs = u->private_strs;
    d->private_ints = u->private_ints;
    d->private_flags = u->private_flags;
    d->state = u->state;
}

// When this gives 1, uinfo_to_file2 writes UINFO_OUTSIDE_PASS in place of the stored password. An
// installed hook decides alone, before any setting is read.
int outside_check_owns_passwords() {
    if (S.outside_check) return S.outside_check();
    // External authentication always owns them; a POP3 check unless the disk copy is allowed.
    if (ini_def(INI_authent_process)) return 1;
    return ini_def(INI_auth_pop_host) && !ini_true(INI_pass_disk_cache);
}

// Looks only at the shape: a leading dollar sign and a second one later, as in $6$salt$hash. An
// empty text or $abc does not pass.
int is_crypt_hash(const char* s) { return s && s[0] == '$' && strchr(s + 1, '$'); }

// birthday packs year * 1000 + month * 50 + day. 17 May 1980 is 1980267: 1980267 / 1000 = 1980,
// 267 / 50 = 5 and 1980267 % 50 = 17. Zero or less means no birthday and gives age 0.
int age_of(int birthday) {
    if (birthday <= 0) return 0;
    mydate b{birthday / 1000, (birthday % 1000) / 50, birthday % 50};
    time_t now = static_cast<time_t>(time_now());
    struct tm tm {};
    localtime_r(&now, &tm);
    // struct tm counts years from 1900 and months from 0, while the birthday above uses the full
    // year and months from 1.
    mydate today{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
    return lib_myage(&b, &today);
}

// Appends text at *len when it fits in the line buffer.
void put(int* len, const char* text) {
    int n = static_cast<int>(strlen(text));
    // The terminator needs a byte too: at length 33390 a 9-byte text fits, while a 10-byte one is
    // dropped whole and the line stays as it was.
    if (*len + n >= UINFO_LINE_SIZE) return;
    memcpy(S.line + *len, text, n + 1);
    *len += n;
}

// fmt must take exactly one long; int arguments are widened on the way in.
void putf(int* len, const char* fmt, long v) {
    char bf[40];
    nsprintf(bf, sizeof bf - 1, fmt, v);
    put(len, bf);
}

int flag_bit(uint32_t w, int n) { return (w >> n) & 1u; }

// Tells whether the word changed, which the flag setters hand on as their own result. n must be
// below 32, since a wider shift is undefined.
int set_bit(uint32_t* w, int n, int on) {
    uint32_t old = *w;
    if (on) *w |= 1u << n;
    else *w &= ~(1u << n);
    return old != *w;
}

} // namespace

// This is the table's own row, not a copy: changing its max, is_public or pgroup affects later
// calls of the setters, the writer and the group getters.
uinfo_field* user_field_row(int table, int n) {
    if (table < 0 || table > 3 || n < 0 || n >= table_rows[table]) return nullptr;
    return &tables[table][n];
}

uinfo* uinfo_new() {
    uinfo* u = alloc_record(0);
    u->version = UINFO_VERSION;
    return u;
}

// For records whose texts are d_malloc blocks, as uinfo_new, uinfo_dup2 and uinfo_parse make them;
// compact records must not come here. next is not followed.
void uinfo_free(uinfo* u) {
    if (!u) return;
    for (auto& s : u->strs) d_free(s);
    d_free(u);
}

void uinfo_free_list(uinfo* u) {
    while (u) {
        // next has to be read before the record that holds it is freed.
        uinfo* next = u->next;
        uinfo_free(u);
        u = next;
    }
}

uinfo* uinfo_dup(const uinfo* u) { return uinfo_dup2(u, 1); }

// The short copy takes the user name, display name, update number and last online time. Ids, flags
// and state come along in both kinds through copy_head.
uinfo* uinfo_dup2(const uinfo* u, int full) {
    if (!u) return nullptr;
    uinfo* d = uinfo_new();
    copy_head(d, u);
    if (full) {
        for (int i = 0; i < UINFO_NSTRS; i++)
            if (u->strs[i]) d->strs[i] = d_strdup(u->strs[i]);
        memcpy(d->ints, u->ints, sizeof d->ints);
    } else {
        for (int i : {field_user, field_display})
            if (u->strs[i]) d->strs[i] = d_strdup(u->strs[i]);
        d->ints[field_update_num] = u->ints[field_update_num];
        d->ints[field_last_online] = u->ints[field_last_online];
    }
    return d;
}

// Makes the compact copy that uinfo_zdup_changed can later update in place. own_strs is 0 from the
// cleared block, which marks the texts as zstrdup ones.
uinfo* uinfo_zdup(const uinfo* u) {
    if (!u) return nullptr;
    uinfo* d = alloc_record(1);
    copy_head(d, u);
    for (int i = 0; i < UINFO_NSTRS; i++)
        if (u->strs[i]) d->strs[i] = zstrdup(u->strs[i]);
    memcpy(d->ints, u->ints, sizeof d->ints);
    d->line_pos = u->line_pos;
    d->line_size = u->line_size;
    return d;
}

// Updates a held compact record without moving it, so pointers to the record stay valid, but
// pointers to replaced texts do not. tracked picks the allocator for new texts and must be the
// same in every call for one record, because it also decides how earlier replacements are freed.
void uinfo_zdup_changed(uinfo* h, const uinfo* u, int tracked) {
    if (!h || !u) return;
    int state = h->state;
    uint32_t pf2 = h->private_flags2;
    copy_head(h, u);
    // copy_head has just brought in the source's state; the held record keeps its own.
    h->state = state;
    h->private_flags2 = pf2;
    memcpy(h->ints, u->ints, sizeof h->ints);
    for (int i = 0; i < UINFO_NSTRS; i++) {
        const char* a = h->strs[i];
        const char* b = u->strs[i];
        // Equal texts, or none on both sides, keep their block and their own_strs bit.
        if ((!a && !b) || (a && b && !strcmp(a, b))) continue;
        if (a) {
            // A set bit means a separate block from an earlier update, a clear one the original
            // zstrdup text. Each has to go back to the allocator it came from.
            if (h->own_strs & (1u << i)) {
                dmsg2("*** freeing str val %d (%s)\n", i, i == field_pass ? "***" : a);
                if (tracked) d_free(h->strs[i]);
                else free(h->strs[i]);
            } else {
                dmsg2("*** zfreeing str val %d (%s)\n", i, i == field_pass ? "***" : a);
                zfreestr(a);
            }
        }
        h->strs[i] = nullptr;
        // Set even without a new text; the next update then finds a null pointer and frees
        // nothing. The 32 text fields use every bit of the mask, so one more field would need a
        // wider type.
        h->own_strs |= 1u << i;
        if (b) {
            dmsg2("*** uid=%d mc=%d real strduping %d (%s)\n", h->uid, tracked, i, i == field_pass ? "***" : b);
            h->strs[i] = tracked ? d_strdup(b) : strdup(b);
        }
    }
}

int user_ninfo() { return UINFO_NSTRS; }
int user_ninfoi() { return UINFO_NINTS; }
int user_ninfof() { return UINFO_NFLAGS; }
int user_ninfof2() { return UINFO_NFLAGS2; }
// Unlike the value getters, this and the three name functions below check no range: n must be from
// 0 to one less than the matching count.
const char* user_info(int n) { return strs_table[n].name; }
const char* user_infoi(int n) { return ints_table[n].name; }
const char* user_infof(int n) { return flags_table[n].name; }
const char* user_infof2(int n) { return flags2_table[n].name; }
int uinfo_index(const char* name) { return index_in(0, name); }
int uinfo_indexi(const char* name) { return index_in(1, name); }
int uinfo_indexf(const char* name) { return index_in(2, name); }
int uinfo_indexf2(const char* name) { return index_in(3, name); }

// The result is never null, so it can be printed or compared directly. It points into the record
// and lasts until that field changes or the record is freed.
const char* uinfo_get_num(const uinfo* u, int n) {
    if (!u || n < 0 || n >= UINFO_NSTRS || !u->strs[n]) return "";
    return u->strs[n];
}
const char* uinfo_gets(const uinfo* u, int n) { return uinfo_get_num(u, n); }
int uinfo_geti_num(const uinfo* u, int n) { return (!u || n < 0 || n >= UINFO_NINTS) ? 0 : u->ints[n]; }
int uinfo_geti(const uinfo* u, int n) { return uinfo_geti_num(u, n); }
int uinfo_getf_num(const uinfo* u, int n) { return (!u || n < 0 || n >= UINFO_NFLAGS) ? 0 : flag_bit(u->flags, n); }
int uinfo_getf(const uinfo* u, int n) { return uinfo_getf_num(u, n); }
int uinfo_getf2_num(const uinfo* u, int n) {
    return (!u || n < 0 || n >= UINFO_NFLAGS2) ? 0 : flag_bit(u->flags2, n);
}
int uinfo_getf2(const uinfo* u, int n) { return uinfo_getf2_num(u, n); }

// For a field marked pgroup an existing group record wins outright: its value is returned even
// when empty, and the user's own is not looked at.
const char* uinfo_get_num_pgroup(const uinfo* u, int n) {
    if (!u || n < 0 || n >= UINFO_NSTRS) return "";
    return uinfo_get_num(strs_table[n].pgroup ? pgroup_of(u) : u, n);
}
// No integer row starts out marked pgroup, so this equals uinfo_geti_num until a row is changed,
// for example through user_field_row.
int uinfo_geti_num_pgroup(const uinfo* u, int n) {
    if (!u || n < 0 || n >= UINFO_NINTS) return 0;
    return uinfo_geti_num(ints_table[n].pgroup ? pgroup_of(u) : u, n);
}
int uinfo_getf_num_pgroup(const uinfo* u, int n) {
    if (!u || n < 0 || n >= UINFO_NFLAGS) return 0;
    return uinfo_getf_num(flags_table[n].pgroup ? pgroup_of(u) : u, n);
}
int uinfo_getf2_num_pgroup(const uinfo* u, int n) {
    if (!u || n < 0 || n >= UINFO_NFLAGS2) return 0;
    return uinfo_getf2_num(flags2_table[n].pgroup ? pgroup_of(u) : u, n);
}

// Null and "" are different stored values, though uinfo_get_num reads both as "", so going from
// one to the other counts as a change. text must not point into the old value, which is freed
// before the copy is made.
int uinfo_set_num(uinfo* u, int n, const char* text) {
    if (!u || n < 0 || n >= UINFO_NSTRS) return 0;
    const char* old = u->strs[n];
    if ((!old && !text) || (old && text && !strcmp(old, text))) return 0;
    // The limit counts bytes without the terminator and includes the maximum itself: 50 bytes fit
    // a field with max 50, 51 do not.
    if (text && static_cast<int>(strlen(text)) > strs_table[n].max) {
        // Cutting would store something other than what was given.
        wmsg2("uinfo_set_num: value of %s too long for user %d - not stored\n", strs_table[n].name, u->uid);
        return 0;
    }
    d_free(u->strs[n]);
    u->strs[n] = text ? d_strdup(text) : nullptr;
    return 1;
}
int uinfo_sets(uinfo* u, int n, const char* text) { return uinfo_set_num(u, n, text); }

int uinfo_seti_num(uinfo* u, int n, int v) {
    if (!u || n < 0 || n >= UINFO_NINTS || u->ints[n] == v) return 0;
    u->ints[n] = v;
    return 1;
}
int uinfo_seti(uinfo* u, int n, int v) { return uinfo_seti_num(u, n, v); }
int uinfo_setf_num(uinfo* u, int n, int on) { return (!u || n < 0 || n >= UINFO_NFLAGS) ? 0 : set_bit(&u->flags, n, on); }
int uinfo_setf(uinfo* u, int n, int on) { return uinfo_setf_num(u, n, on); }
int uinfo_setf2_num(uinfo* u, int n, int on) {
    return (!u || n < 0 || n >= UINFO_NFLAGS2) ? 0 : set_bit(&u->flags2, n, on);
}
int uinfo_setf2(uinfo* u, int n, int on) { return uinfo_setf2_num(u, n, on); }
int uinfo_deleted(const uinfo* u) { return uinfo_getf(u, f_deleted); }

// The name decides how text is converted: hid and uid are tried first, then texts, integers and
// flags. Null clears a text field and counts as 0 for a number. An unknown name gives 0, just as
// an unchanged value does.
int uinfo_set2(uinfo* u, const char* name, const char* text, int text_mode, int external_mode) {
    if (!u || !name) return 0;
    const char* v = text ? text : "";
    if (!strcmp(name, "hid") || !strcmp(name, "uid")) {
        int* p = name[0] == 'h' ? &u->hid : &u->uid;
        int n = atoi(v);
        if (*p == n) return 0;
        *p = n;
        return 1;
    }
    int n = uinfo_index(name);
    if (n >= 0) return uinfo_set_num(u, n, text);
    n = uinfo_indexi(name);
    if (n >= 0) return uinfo_seti_num(u, n, atoi(v));
    n = uinfo_indexf(name);
    if (n < 0) return 0;
    // With neither mode, a flag is on whenever a text is given, whatever it says: through
    // uinfo_set, "0" switches it on and null switches it off. In text mode "0" means off and
    // "true" on.
    int on;
    // From outside: "1" or the authentication processes' word for true.
    if (external_mode) on = v[0] == '1' || !strcmp(v, uinfo_ext_auth_true_text());
    else if (text_mode) on = v[0] == '1' || v[0] == 't' || v[0] == 'T';
    else on = text != nullptr;
    return uinfo_setf_num(u, n, on);
}
int uinfo_set(uinfo* u, const char* name, const char* text) { return uinfo_set2(u, name, text, 0, 0); }

// The salt is fresh on each call, so the same password gives a different text every time; compare
// with uinfo_hash_matches, not by hashing again. On failure out holds an empty text.
int uinfo_hash_new(const char* typed, void* cd, char* out, int size) {
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    out[0] = 0;
    // No random bytes given: the library takes its own from the system.
    if (!crypt_gensalt_rn(nullptr, 0, nullptr, 0, salt, sizeof salt)) return 0;
    const char* h = crypt_r(typed, salt, static_cast<crypt_data*>(cd));
    // crypt_r can report failure with a text starting with * instead of null. A hash of exactly
    // size bytes is refused as well, because the terminator would not fit.
    if (!h || h[0] == '*' || static_cast<int>(strlen(h)) >= size) return 0;
    memcpy(out, h, strlen(h) + 1);
    return 1;
}

char* uinfo_password_hash(const char* typed) {
    crypt_data* cd = static_cast<crypt_data*>(d_malloc(sizeof(crypt_data)));
    char h[CRYPT_OUTPUT_SIZE];
    char* out = uinfo_hash_new(typed, cd, h, sizeof h) ? d_strdup(h) : nullptr;
    if (!out) emsg2("Cannot hash a password\n");
    // The working space may hold traces of the typed password, and a plain memset just before the
    // free could be optimised away. The hash has already been copied out.
    explicit_bzero(cd, sizeof(crypt_data));
    d_free(cd);
    return out;
}

int uinfo_text_is_hash(const char* s) { return is_crypt_hash(s); }

// An empty password clears the field, after which uinfo_password_matches accepts nothing. When
// hashing fails, the earlier password stays.
int uinfo_set_password(uinfo* u, const char* typed) {
    if (!u) return 0;
    if (!typed || !*typed) return uinfo_set_num(u, field_pass, nullptr);
    // The hash is longer than a typed password may be, so it bypasses the field's limit.
    char* h = uinfo_password_hash(typed);
    if (!h) return 0;
    d_free(u->strs[field_pass]);
    // The hash is already a d_strdup block, so the record takes it over without another copy.
    u->strs[field_pass] = h;
    return 1;
}

// Gives 1 even when the same hash was there before. hash must not be the record's own stored text,
// which is freed before the copy.
int uinfo_set_password_hash(uinfo* u, const char* hash) {
    if (!u || !is_crypt_hash(hash)) return 0;
    d_free(u->strs[field_pass]);
    u->strs[field_pass] = d_strdup(hash);
    return 1;
}

int uinfo_password_is_hash(const uinfo* u) { return is_crypt_hash(uinfo_get_num(u, field_pass)); }

// These conditions mirror the ones under which uinfo_password_matches gets as far as crypt_r, so
// the two have to change together.
int uinfo_password_check_hashes(const uinfo* u, const char* typed) {
    const char* stored = uinfo_get_num(u, field_pass);
    return typed && *typed && strcmp(stored, UINFO_OUTSIDE_PASS) && is_crypt_hash(stored);
}

int uinfo_hash_matches(const char* stored, const char* typed, void* cd) {
    // The stored hash serves as the setting: crypt_r takes method and salt from its head, so the
    // right password reproduces the whole text. A failure text starting with * cannot equal a hash
    // starting with $.
    const char* h = crypt_r(typed, stored, static_cast<crypt_data*>(cd));
    return h && !strcmp(h, stored);
}

int uinfo_password_matches(const uinfo* u, const char* typed) {
    const char* stored = uinfo_get_num(u, field_pass);
    // The marker needs its own test: it does not have the shape of a hash, so typing it would
    // otherwise match in the plain comparison below.
    if (!typed || !*typed || !*stored || !strcmp(stored, UINFO_OUTSIDE_PASS)) return 0;
    if (!is_crypt_hash(stored)) return !strcmp(stored, typed);
    crypt_data* cd = static_cast<crypt_data*>(d_malloc(sizeof(crypt_data)));
    int ok = uinfo_hash_matches(stored, typed, cd);
    explicit_bzero(cd, sizeof(crypt_data));
    d_free(cd);
    return ok;
}

// Shows effective values, with marked fields taken from the group record. Empty texts are skipped,
// but zero integers and unset flags are printed.
void uinfo_showf(const uinfo* u, printf_fn pr) {
    if (!u || !pr) return;
    pr("hid=%d uid=%d\n", u->hid, u->uid);
    for (int i = 0; i < UINFO_NSTRS; i++) {
        const char* v = uinfo_get_num_pgroup(u, i);
        if (!*v) continue;
        if (i == field_pass) pr("user (%s)=(***)\n", strs_table[i].name);
        else pr("user (%s)=(%s)\n", strs_table[i].name, v);
    }
    for (int i = 0; i < UINFO_NINTS; i++) pr("user (%s)=(%d)\n", ints_table[i].name, uinfo_geti_num_pgroup(u, i));
    for (int i = 0; i < UINFO_NFLAGS; i++)
        pr("user (%s)=(%s)\n", flags_table[i].name, uinfo_getf_num_pgroup(u, i) ? "true" : "false");
    for (int i = 0; i < UINFO_NFLAGS2; i++)
        pr("user (%s)=(%s)\n", flags2_table[i].name, uinfo_getf2_num_pgroup(u, i) ? "true" : "false");
}

void uinfo_show(const uinfo* u) { uinfo_showf(u, dmsg2); }

// A line looks like v:4|h:1|u:7|0:ann|1=3|s:1|, with text field 0 "ann", integer field 1 set to 3
// and state 1. The order matters: the parser needs the version and the user name before it can
// unscramble the password. is_public drops hidden fields, and all = 0 keeps only a few short ones.
const char* uinfo_to_file2(uinfo* u, int is_public, int detailed, int all, int deleted, int ago, int time_offset) {
    S.line[0] = 0;
    if (!u) return S.line;
    dmsg2("uinfo_to_file2(%d,%d,%d,%d,%d)\n", u->uid, is_public, detailed, all, deleted);
    // The record is marked too, since the line is written in the current format whatever version
    // the record was read from.
    u->version = UINFO_VERSION;
    int len = 0;
    putf(&len, "v:%ld|", u->version);
    putf(&len, "h:%ld|", u->hid);
    putf(&len, "u:%ld|", u->uid);
    static char esc[UINFO_LINE_SIZE];
    char pass[128];
    for (int i = 0; i < UINFO_NSTRS; i++) {
        // A public line needs both a public row in the table and a clear bit in the user's own
        // mask.
        if (is_public && (!strs_table[i].is_public || (u->private_strs >> i) & 1u)) continue;
        if (!all && i != field_user && i != field_display && i != field_status_message) continue;
        const char* v = uinfo_get_num(u, i);
        if (!*v) continue;
        if (i == field_pass) {
            // The marker is not a hash, so it is scrambled below like an older value, and the
            // parser turns it back into the marker.
            if (outside_check_owns_passwords()) v = UINFO_OUTSIDE_PASS;
            // Scrambling changes the text in place, so it works on a copy and the record keeps its
            // value.
            ncpy(pass, v, sizeof pass - 1);
            // A hash is written as it stands; an older value keeps its scrambled form.
            if (!is_crypt_hash(pass)) xlate_encrypt_password(uinfo_get_num(u, field_user), pass, 0);
            v = pass;
        }
        lib_line_encode(v, -1, esc, sizeof esc);
        char head[16];
        nsprintf(head, sizeof head - 1, "%d:", i);
        // Texts stop at 32400 bytes and integers at 32900, leaving 500 bytes for each group that
        // follows in the 33400-byte line. An item that would go past is left out whole, together
        // with the later ones of its kind, rather than cut.
        if (len + static_cast<int>(strlen(head) + strlen(esc)) + 1 > 32400) break;
        put(&len, head);
        put(&len, esc);
        put(&len, "|");
    }
    // pass may have held a clear password before it was scrambled.
    explicit_bzero(pass, sizeof pass);
    for (int i = 0; i < UINFO_NINTS; i++) {
        if (is_public && (!ints_table[i].is_public || (u->private_ints >> i) & 1u)) continue;
        if (!all && i != field_update_num && i != field_last_online) continue;
        long v = u->ints[i];
        if (i == field_time_diff) v -= time_offset;
        // With ago the item holds the seconds since then: now 1000 and a stored 940 give 60. A
        // stored 0 becomes -1, because a true difference of 0 is left out below and the two would
        // look alike. A time in the future counts as 0.
        if (i == field_last_online && ago) {
            if (v == 0) v = -1;
            else {
                v = static_cast<long>(time_now()) - v;
                if (v < 0) v = 0;
            }
        }
        if (v == 0) continue;
        char item[40];
        nsprintf(item, sizeof item - 1, "%d=%ld|", i, v);
        if (len + static_cast<int>(strlen(item)) > 32900) break;
        put(&len, item);
    }
    // The filter works on copies, so the record keeps the bits a public line drops.
    uint32_t f = u->flags, g = u->flags2;
    if (is_public) {
        for (int i = 0; i < UINFO_NFLAGS; i++)
            if (!flags_table[i].is_public || (u->private_flags >> i) & 1u) f &= ~(1u << i);
        for (int i = 0; i < UINFO_NFLAGS2; i++)
            if (!flags2_table[i].is_public || (u->private_flags2 >> i) & 1u) g &= ~(1u << i);
    }
    // Set after the filter, so the user's privacy mask cannot hide it.
    if (deleted) f |= 1u << f_deleted;
    // The parser reads these words back through int, so they are written signed: a mask with only
    // bit 31 set becomes -2147483648 and regains the same bits on reading.
    if (f) putf(&len, "f:%ld|", static_cast<int32_t>(f));
    if (g) putf(&len, "g:%ld|", static_cast<int32_t>(g));
    if (u->private_strs) putf(&len, "p:%ld|", static_cast<int32_t>(u->private_strs));
    if (u->private_ints) putf(&len, "q:%ld|", static_cast<int32_t>(u->private_ints));
    if (u->private_flags) putf(&len, "r:%ld|", static_cast<int32_t>(u->private_flags));
    if (u->private_flags2) putf(&len, "t:%ld|", static_cast<int32_t>(u->private_flags2));
    if (detailed && all) {
        // uinfo_parse_fn passes over the a item, so the age never enters a record.
        int age = age_of(u->ints[field_birthday]);
        if (age > 0) putf(&len, "a:%ld|", age);
    }
    putf(&len, "s:%ld|", u->state);
    return S.line;
}

const char* uinfo_to_file(uinfo* u, int is_public) { return uinfo_to_file2(u, is_public, 0, 1, 0, 0, 0); }

// The right to see details switches on both the full field set and the age. The line is public in
// either case, so private fields stay out of it.
const char* uinfo_to_file_for(uinfo* u, int viewer_hid, int viewer_uid, int ago, int time_offset) {
    int details = uinfo_can_view_details(u, viewer_hid, viewer_uid);
    return uinfo_to_file2(u, 1, details, details, 0, ago, time_offset);
}

// With copy 0 the caller's line is cut up in place, otherwise the cutting happens in S.work. Texts
// are duplicated into the record, so the line is not needed afterwards. Fewer than two items give
// null, and a repeated field keeps its last value.
uinfo* uinfo_parse_fn(char* line, int compact, int copy) {
    if (!line) return nullptr;
    char* p = line;
    if (copy) p = ncpy(S.work, line, sizeof S.work - 1);
    // Items at the bars; a run of bars counts as one, at most 99 items.
    char* items[99];
    // uinfo_to_file2 writes at most 63 items, well below the limit: 3 ids, 32 texts, 20 integers,
    // 6 flag and mask words, age and state.
    int n = 0;
    for (char* q = p; *q && n < 99;) {
        while (*q == '|') q++;
        // The line usually ends in a bar, which must not produce an empty last item.
        if (!*q) break;
        char* e = strchr(q, '|');
        if (!e) {
            items[n++] = q;
            break;
        }
        *e = 0;
        items[n++] = q;
        q = e + 1;
    }
    if (n < 2) return nullptr;
    uinfo* u = alloc_record(compact);
    for (int i = 0; i < n; i++) {
        char* it = items[i];
        // The number follows the letter and its colon. A lone letter counts as 0, since it + 2
        // would lie past its terminator.
        auto num = [&]() { return it[1] ? static_cast<int>(strtol(it + 2, nullptr, 10)) : 0; };
        switch (it[0]) {
        case 'f': u->flags = static_cast<uint32_t>(num()); continue;
        case 'g': u->flags2 = static_cast<uint32_t>(num()); continue;
        case 'v': u->version = num(); continue;
        case 'h': u->hid = num(); continue;
        case 'u': u->uid = num(); continue;
        case 'p': u->private_strs = static_cast<uint32_t>(num()); continue;
        case 'q': u->private_ints = static_cast<uint32_t>(num()); continue;
        case 'r': u->private_flags = static_cast<uint32_t>(num()); continue;
        case 't': u->private_flags2 = static_cast<uint32_t>(num()); continue;
        case 's': u->state = num(); continue;
        default: break;
        }
        // Letters not handled above are passed over, so an unknown item does not spoil the rest of
        // the line.
        if (it[0] < '0' || it[0] > '9') continue;
        char* e = nullptr;
        long f = strtol(it, &e, 10);
        // The sign after the number picks the table: 1:x is text field 1, 1=3 is integer field 1.
        // Numbers outside the tables are ignored.
        if (*e == ':' && f >= 0 && f < UINFO_NSTRS) {
            char* v = e + 1;
            // The writer's steps are undone in reverse: first the line encoding, then the
            // scrambling.
            lib_line_decode(v, static_cast<int>(strlen(v)));
            // Relies on the version and user name standing earlier in the line. Values up to
            // version 2 are taken as they stand; version 3 is read with mode 1 and version 4 with
            // mode 0, the one the writer passes.
            if (f == field_pass && u->version > 2 && !is_crypt_hash(v)) {
                const char* key = u->strs[field_user] ? u->strs[field_user] : XLATE_NO_NAME_KEY;
                xlate_decrypt_password(key, v, u->version >= 4 ? 0 : 1);
            }
            if (u->strs[f]) {
                if (!compact) d_free(u->strs[f]);
            }
            u->strs[f] = compact ? zstrdup(v) : d_strdup(v);
        } else if (*e == '=' && f >= 0 && f < UINFO_NINTS) {
            u->ints[f] = static_cast<int>(strtol(e + 1, nullptr, 10));
        }
    }
    return u;
}

// The cast changes nothing for the caller: with copy set, only S.work is cut up.
uinfo* uinfo_parse(const char* line) { return uinfo_parse_fn(const_cast<char*>(line), 0, 1); }

// Null brings back user_get_pgroup.
void uinfo_set_pgroup_hook(const uinfo* (*hook)(const uinfo* u)) { S.pgroup = hook; }
// Null lets the settings decide again.
void uinfo_set_outside_check_hook(int (*hook)()) { S.outside_check = hook; }
int uinfo_outside_check() { return outside_check_owns_passwords(); }
