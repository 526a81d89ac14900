// Instant messages: the broadcast summary and the hourly deletion of old
// messages of logged-in users. Until messages are built there are none.
#pragma once

void umsg_broadcast_init(); // loads the broadcast summary
void umsg_broadcast_free(); // frees it
void user_loggedin_del_old_messages_begin(); // arms the deletion job (hourly)
int user_loggedin_del_old_messages_continue(); // one user per step; 1 when it did one
