// User groups: the index, the per-language filters and the store. Until user
// groups are built there are none.
#pragma once

void ugroup_init(); // builds the index and the filters
void ugroup_create_filters(); // rebuilds the filters
void ugroup_free(); // frees the index and filters, closes the store
void ugroups_change_hid(int old_hid, int new_hid); // rewrites the store for a new host id
void ugroup_remove_deleted(); // rewrites the store without deleted groups (every 60 s)

// The record of this host's user group ugid into bf (5000 bytes), beginning
// with its name; null when it does not exist (until user groups are built, always).
const char* ugroup_get(int ugid, char* bf);
// 1 when the user is a member of this host's user group ugid (receiving: one
// who gets its messages); until user groups are built, 0.
int ugroup_is_member(int ugid, int hid, int uid, int receiving);
