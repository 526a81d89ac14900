#include "cmd_msg.h"
#include "cmd.h"
#include "expand.h"
#include "tpl.h"

void cmd_msg_recent_free_check() {}

void cmd_msg_recent_free_all() {}

const char* cmd_msg_recent_find(int, const char*) { return nullptr; }

void cmd_msg_recent_add(int, const char*, const char*) {}

void cmd_free_message_data(void* data) { cmd_deliver_free_data(data); }

void cmd_user_show2() { tpl_show("user_list.htm"); }

void cmd_send_message_to_name(const char* name) {
    tpl_set("extra_display", name ? name : "");
    cmd_user_show2();
}

void cmd_broadcast(chan*) { cmd_ok_lang(0, "Broadcasts are not available yet"); }

void cmd_reply_msg_do(chan*, uinfo*, int) { cmd_ok_lang(0, "Replies to other servers are not available yet"); }
