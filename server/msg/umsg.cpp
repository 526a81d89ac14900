#include "umsg.h"

void umsg_broadcast_init() {}

void umsg_broadcast_free() {}

void user_loggedin_del_old_messages_begin() {}

int user_loggedin_del_old_messages_continue() { return 0; }

int64_t user_get_quota_used(int) { return 0; }

int umessage_add(int, int, const char*, int, const char*) { return 0; }
