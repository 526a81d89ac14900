#include "cmd_msg.h"

void cmd_msg_recent_free_check() {}

void cmd_msg_recent_free_all() {}

void cmd_free_message_data(void*) {}
