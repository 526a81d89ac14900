// The user record: numbered text, integer and flag fields described by four
// field tables, access by number and by name, copies, and the one-line text
// form used in users.dat, the permission-groups file and between servers.
//
// Passwords are kept as crypt(3) hashes in the pass field. A record read
// from an older line may still hold a clear value (older scrambled lines are
// unscrambled on reading); the writer scrambles such a value again, so no
// clear password reaches a file, and the next good login replaces it.
#pragma once

#include "safe.h"

#include <cstdint>

constexpr int UINFO_NSTRS = 32;
constexpr int UINFO_NINTS = 20;
constexpr int UINFO_NFLAGS = 30;
constexpr int UINFO_NFLAGS2 = 10;
constexpr int UINFO_VERSION = 4;
constexpr int UINFO_LINE_SIZE = 33400;

// Stands in for the password when an outside check owns it; no typed text matches it.
constexpr const char* UINFO_OUTSIDE_PASS = "mugqktpgd";

struct uinfo {
    int version;
    int hid;
    int uid;
    int ints[UINFO_NINTS];
    char* strs[UINFO_NSTRS];
    uint32_t flags, flags2;
    uint32_t private_strs, private_ints, private_flags, private_flags2;
    uint32_t own_strs; // compact records: texts replaced by separate blocks
    int state;
    int pass_changed;
    // A form value longer than its field, kept out of the record: field number + 1 and its length,
    // so the check names what was typed rather than the value left in place.
    int too_long_field;
    int too_long_bytes;
    int line_pos;
    int line_size;
    uinfo* next;
};

// Text fields.
enum {
    field_user = 0, field_pass = 1, field_email = 2, field_name = 3, field_display = 4, field_hello = 5, field_country = 6,
    field_city = 7, field_quota = 8,
    field_language = 27, field_last_ip = 28, field_status_message = 29, field_certificate = 30,
    field_communicate_with = 31
};
// Integer fields.
enum {
    field_birthday = 0, field_update_num = 1, field_gender = 2, field_last_online = 3, field_details_visible = 4,
    field_messages_from = 5, field_permissions = 6, field_file_quota_used = 7, field_last_used = 8,
    field_template_set = 9, field_ads_seen = 10, field_ads_clicked = 11, field_last_ad_clicked_at = 12,
    field_time_diff = 13, field_last_online_real = 14, field_show_features = 15, field_total_posts = 16,
    field_total_posts_rated = 17, field_total_rating_value = 18, field_total_rating_count = 19
};
// Flags of flags.
enum {
    f_create_chats = 7, f_create_groups = 8, f_root = 9, f_master_ok = 10, f_deleted = 11, f_broadcast = 12,
    f_create_global_groups = 13, f_create_global_chats = 14, f_can_modify_account = 15, f_local_visible = 16,
    f_done_setup = 17, f_banned = 18, f_default = 19, f_create_ugroups = 20, f_ugroups_others_find = 21,
    f_ugroups_all_others_find = 22, f_ugroups_others_see = 23, f_is_guest = 24, f_is_exempt = 25,
    f_delete_articles = 26, f_prevent_posting = 27, f_modify_every_group = 28, f_modify_every_group_users = 29
};
// Flags of flags2.
enum {
    f_internal_auth_user = 0, f_invite_create_accounts = 1, f_is_cached = 2, f_is_never_logged_in = 3,
    f_disable_jabber = 4, f_disable_chat_rooms = 5, f_disable_discussions = 6, f_disable_user_groups = 7,
    f_disable_instant_messages = 8, f_disable_todo_feature = 9
};

// One row of a field table: name, public, maximum bytes, label, default,
// usage, change, type, order, from-group mark, help.
struct uinfo_field {
    const char* name;
    int is_public;
    int max;
    const char* label;
    const char* def;
    int usage;
    int change;
    int type;
    int order;
    int pgroup;
    const char* help;
};
uinfo_field* user_field_row(int table, int n); // table 0..3; null out of range

// Record life.
uinfo* uinfo_new();
void uinfo_free(uinfo* u);
void uinfo_free_list(uinfo* u);
uinfo* uinfo_dup(const uinfo* u);
uinfo* uinfo_dup2(const uinfo* u, int full);
uinfo* uinfo_zdup(const uinfo* u);
void uinfo_zdup_changed(uinfo* held, const uinfo* u, int tracked);

// Field tables.
int user_ninfo();
int user_ninfoi();
int user_ninfof();
int user_ninfof2();
const char* user_info(int n);
const char* user_infoi(int n);
const char* user_infof(int n);
const char* user_infof2(int n);
int uinfo_index(const char* name);
int uinfo_indexi(const char* name);
int uinfo_indexf(const char* name);
int uinfo_indexf2(const char* name);

// Access by number: 0 or "" for a null record or a number out of range.
const char* uinfo_get_num(const uinfo* u, int n);
int uinfo_geti_num(const uinfo* u, int n);
int uinfo_getf_num(const uinfo* u, int n);
int uinfo_getf2_num(const uinfo* u, int n);
int uinfo_getf(const uinfo* u, int n);
int uinfo_getf2(const uinfo* u, int n);
// The same with the permission-group fallback.
const char* uinfo_get_num_pgroup(const uinfo* u, int n);
int uinfo_geti_num_pgroup(const uinfo* u, int n);
int uinfo_getf_num_pgroup(const uinfo* u, int n);
int uinfo_getf2_num_pgroup(const uinfo* u, int n);
// Setters: 1 when the stored value changed. A text must be shorter than the
// field's maximum; a longer one changes nothing (the caller validates first).
int uinfo_set_num(uinfo* u, int n, const char* text);
int uinfo_sets(uinfo* u, int n, const char* text);
int uinfo_seti_num(uinfo* u, int n, int v);
int uinfo_seti(uinfo* u, int n, int v);
int uinfo_setf_num(uinfo* u, int n, int on);
int uinfo_setf(uinfo* u, int n, int on);
int uinfo_setf2_num(uinfo* u, int n, int on);
int uinfo_setf2(uinfo* u, int n, int on);
int uinfo_deleted(const uinfo* u);
int uinfo_set2(uinfo* u, const char* name, const char* text, int text_mode, int external_mode);
int uinfo_set(uinfo* u, const char* name, const char* text);

// Passwords: the hash of a typed password is stored; 1 when typed matches.
// An empty stored value and the outside-check marker match nothing.
int uinfo_set_password(uinfo* u, const char* typed);
int uinfo_password_matches(const uinfo* u, const char* typed);
int uinfo_password_is_hash(const uinfo* u); // 0: an older value the next good login replaces
// 1 when checking typed against u's stored value computes a hash (the slow case).
int uinfo_password_check_hashes(const uinfo* u, const char* typed);
// 1 when typed hashes to stored; touches nothing else, so any thread may call it.
// cd (of struct crypt_data) is the caller's working space.
int uinfo_hash_matches(const char* stored, const char* typed, void* cd);
// The crypt(3) hash of a typed password in a new tracked text (d_free); null on failure.
char* uinfo_password_hash(const char* typed);
// The same into out (size bytes), for any thread: cd is the caller's working
// space (struct crypt_data); 1 when made.
int uinfo_hash_new(const char* typed, void* cd, char* out, int size);
// Stores a hash made beforehand (uinfo_hash_new) as u's password; 0 for a text that is no hash.
int uinfo_set_password_hash(uinfo* u, const char* hash);
int uinfo_text_is_hash(const char* s); // 1 for a "$id$..." hash text

void uinfo_showf(const uinfo* u, printf_fn pr);
void uinfo_show(const uinfo* u);

// Line form. The writer's text lives until its next call.
const char* uinfo_to_file2(uinfo* u, int is_public, int detailed, int all, int deleted, int ago, int time_offset);
const char* uinfo_to_file(uinfo* u, int is_public);
// Public, with all fields and the age when the viewer may see the details, else the short form.
const char* uinfo_to_file_for(uinfo* u, int viewer_hid, int viewer_uid, int ago, int time_offset);
uinfo* uinfo_parse_fn(char* line, int compact, int copy);
uinfo* uinfo_parse(const char* line);

// Test hooks: the permission-group record of a user (default: user_get_pgroup),
// and whether an outside password check owns the passwords.
void uinfo_set_pgroup_hook(const uinfo* (*hook)(const uinfo* u));
void uinfo_set_outside_check_hook(int (*hook)());
int uinfo_outside_check(); // 1 when an outside check (POP3 or authentication processes) owns the passwords
