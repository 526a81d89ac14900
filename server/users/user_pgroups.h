// Permission groups (permission_groups.dat): records whose rights users take.
#pragma once

struct uinfo;

void user_pgroups_load(); // reads permission_groups.dat
void user_pgroups_free(); // frees the permission groups
const uinfo* user_get_pgroup(const uinfo* u); // until permission groups exist: the user's own record
