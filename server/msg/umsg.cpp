#include "umsg.h"

void umsg_broadcast_init() {}

void umsg_broadcast_free() {}

void user_loggedin_del_old_messages_begin() {}

int user_loggedin_del_old_messages_continue() { return 0; }
