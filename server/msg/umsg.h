// Instant messages: the broadcast summary and the hourly deletion of old
// messages of logged-in users. Until messages are built there are none.
#pragma once

#include <cstdint>

void umsg_broadcast_init(); // loads the broadcast summary
void umsg_broadcast_free(); // frees it
void user_loggedin_del_old_messages_begin(); // arms the deletion job (hourly)
int user_loggedin_del_old_messages_continue(); // one user per step; 1 when it did one
int64_t user_get_quota_used(int uid); // bytes of the user's stored messages; until the store is built, 0
// A message text from a local user to a local user; the delivery result, until messages are built 0.
int umessage_add(int from_hid, int from_uid, const char* from_display, int to_uid, const char* text);
