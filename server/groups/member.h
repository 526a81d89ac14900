// Group membership: the membership cache and the removal of members of
// deleted users. Until membership is built there are no members.
#pragma once

void member_cache_free(); // frees the cache and closes its file
void member_remove_begin(); // arms the removal job (daily)
int member_remove_continue(); // one group per step; 1 when it did one
