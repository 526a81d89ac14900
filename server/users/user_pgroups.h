// Permission groups (permission_groups.dat): named sets of rights and limits
// that accounts share. A group is a user record used as a template: its user
// id is the group id, its display name the group's name, and the fields whose
// table row carries the from-group mark hold the group's values. f_default
// marks the default group of new accounts, f_internal_auth_user the group of
// accounts made by invitation. A user names its group in the permissions field.
#pragma once

struct uinfo;

constexpr int USER_MAX_PGROUPS = 100;

int user_pgroups_load(); // replaces every group with those of the file; 1 when it was read
int user_pgroups_save(); // replaces the file with the groups, then loads them again; 0 on failure
void user_pgroups_free(); // frees every group; the choice list holds "None" alone
uinfo* user_pgroup_find(int gid);           // null when none
uinfo* user_pgroup_find_or_create(int gid); // appends an empty group; null when full
int user_pgroup_delete(int gid);            // 1 when found; the last group takes its place
void user_pgroup_set_default(int gid);      // the only group with f_default
void user_pgroup_set_default2(int gid);     // the only invitation-default group
int default_pgroup();                 // first group with f_default, else 0
int default_create_invite_pgroup();   // first invitation-default group, else default_pgroup()
// The record a user's group-held fields are read from: a local user's group
// (the user's own record when no group has that id); for another host's
// user or none, the default group, else the record given.
const uinfo* user_get_pgroup(const uinfo* u);
// Choice list of the permissions field: "None", each group's name, "", null;
// entries translated into the current language.
const char* const* user_permission_options();
int user_permissions_find(int pos);   // group id at that choice position, 0 for "None" or past the groups
int user_permissions_lookup(int gid); // choice position of the group, 0 when none
uinfo* const* user_permissions_get_list(); // the groups, ended by null
// Copies every group-held field and the permissions field; 1.
int uinfo_copy_permissions(const uinfo* from, uinfo* to);

int user_max_ugroups(); // user groups one user may own
// Counts a user group made (1) or removed (-1), or only asks (0); whether the
// user may own one more. 0 for an unknown or non-local user.
int user_change_num_ugroups(int uid, int change);
int user_accepts_email_messages(int uid);         // instant messages from e-mail
const char* user_accepts_email_address(int uid);  // address for them, "" when none; shared buffer
