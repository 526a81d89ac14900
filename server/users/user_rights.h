// User defaults, rights and presentation: what a new record starts with,
// named readers of common fields, the administrator test, the rights that
// come from the permission group, and the template values of a user.
#pragma once

#include "user_restrict.h"

struct uinfo;

// Defaults of a new account; without all, user, display, birthday and
// details_visible keep their values (a guest account that is reused).
void uinfo_defaults(uinfo* u);
void uinfo_defaults2(uinfo* u, int all);

// Named readers: "" or 0 for a null record.
const char* uinfo_user(const uinfo* u);
const char* uinfo_email(const uinfo* u);
const char* uinfo_name(const uinfo* u);
const char* uinfo_display(const uinfo* u);
int uinfo_gender(const uinfo* u);
int uinfo_age(const uinfo* u); // whole years today; -1 without a birthday
int my_atoi(const char* text); // 0 for null
// Text field n of a user (deleted ones too) in a module buffer valid until the next call; "" when unknown.
const char* user_value(int hid, int uid, int n);
const char* user_email(int hid, int uid);   // at most 200 bytes, its own buffer
const char* user_display(int hid, int uid); // its own buffer
double user_get_rating(const uinfo* u);

// Administrators: a local user who is the remembered first user (with
// first_user_admin on) or whose permission group has f_root.
int uinfo_isroot(const uinfo* u);
int user_isroot(int hid, int uid); // the user as held in the hashes
int uinfo_admin_contact(const uinfo* u);
void user_admin_changed(const uinfo* u); // logs the new status and announces it

// Rights: administrators pass every check; others read the permission group.
int uinfo_get_pflag(const uinfo* u, int flag);  // flag of flags
int uinfo_get_pflag2(const uinfo* u, int flag); // flag of flags2
int user_can_create_chats(const uinfo* u);
int user_can_create_groups(const uinfo* u);
int user_can_create_global_groups(const uinfo* u);
int user_can_create_global_chats(const uinfo* u);
int user_can_modify_account(const uinfo* u);
int user_can_create_ugroups(const uinfo* u);
int user_ugroups_others_find(const uinfo* u);
int user_ugroups_all_others_find(const uinfo* u);
int user_ugroups_others_see(const uinfo* u);
int user_can_delete_articles(const uinfo* u);
int user_can_modify_every_group(const uinfo* u);
int user_can_modify_every_group_users(const uinfo* u);
int user_can_invite_users(const uinfo* u);
int user_can_delete_articles2(int hid, int uid); // 0 for another host or an unknown user
int user_can_modify_every_group2(int hid, int uid);
int user_can_modify_every_group_users2(int hid, int uid);
int user_can_broadcast(int uid);       // a local user
int user_is_exempt(const uinfo* u);    // the group's flag, administrators not excepted
int user_prevent_posting(const uinfo* u); // never for administrators or users of other hosts
int user_prevent_posting2(int hid, int uid);
int user_can_use_jabber_gateways(const uinfo* u);
int user_is_cached(const uinfo* u);
void user_set_is_cached(uinfo* u, int on);

// Presentation.
// A guest shows as "Guest N" (N from the first digit of the login name, else 1); others their display name.
const char* uinfo_display_guest_translate(const uinfo* u, char* bf); // bf: 5000 bytes
// Template values describing the user, each name with prefix in front; hide_pass leaves the password out.
void uinfo_tpl_set(const uinfo* u, const char* prefix, int hide_pass);
// The template value "user_"+field of u: ids, fields (permission group where the field says so), flags
// as "checked" or ""; null for no record, the password, or a name that is no field.
const char* user_get_user_value(const uinfo* u, const char* field);
