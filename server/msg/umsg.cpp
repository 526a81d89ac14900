#include "umsg.h"

void user_loggedin_del_old_messages_begin() {}

int user_loggedin_del_old_messages_continue() { return 0; }

int64_t user_get_quota_used(int uid) { return umsg_get_summary(uid)->quota_used; }
