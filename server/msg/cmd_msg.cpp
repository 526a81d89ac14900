#include "cmd_msg.h"
#include "expand.h"
#include "tpl.h"

void cmd_msg_recent_free_check() {}

void cmd_msg_recent_free_all() {}

const char* cmd_msg_recent_find(int, const char*) { return nullptr; }

void cmd_msg_recent_add(int, const char*, const char*) {}

void cmd_free_message_data(void* data) { cmd_deliver_free_data(data); }

void cmd_user_show2() { tpl_show("user_list.htm"); }
