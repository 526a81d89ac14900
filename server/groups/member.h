// Group membership: the membership cache and the removal of members of
// deleted users. Until membership is built there are no members.
#pragma once

struct uinfo;

void member_cache_free(); // frees the cache and closes its file
void member_remove_begin(); // arms the removal job (daily)
int member_remove_continue(); // one group per step; 1 when it did one
// Subscribes user u to the discussion groups listed ("12,x-13": after a '-'
// the number) with each group's default membership; no groups yet, so none.
void groups_join_list(const uinfo* u, const char* text);

// Read right of a user in a local group; until membership is built nobody
// holds one, so private groups are hidden.
int member_can_read(int gid, int hid, int uid);
// Moves one group's members from the old host id to the new; nothing to move yet: 1.
int member_change_hid(int gid, int old_hid, int new_hid);
