#include "cmd_chat_room.h"

#include "cmd.h"
#include "common.h"

void cmd_newchat(chan*, int) {}
void r_newchat(chan*, int) {}
void cmd_chat_config(chan*) {}
void cmd_chat_config_num(chan*, int, int) {}
void cmd_show_newchat(chan*, int) {}
void cmd_newchat_fail(const char*, int) {}
void cmd_tpl_chat_reset() {}
void cmd_chat_users(chan*) {}
void cmd_users_cb(const char*) {}
void cmd_start_ignore(chan*) {}
void cmd_stop_ignore(chan*) {}
int cmd_is_ignoring_user(int, int, int, int, int) { return 0; }
void cmd_chat_invite(chan*) {}
void cmd_web_chat_invite(chan*) {}
int cmd_chat_invite2(int, int, int, int, char* msg) {
    *msg = 0;
    return 0;
}
int cmd_chat_invite_user(int, int, const char*, int, int, const char*, char* msg) {
    *msg = 0;
    return 0;
}
int cmd_chat_invite_user_local(int, int, int, const char*, int, const char*, int, int, const char*, int, char* msg) {
    *msg = 0;
    return 0;
}
void cmd_remote_chat_invite(chan*, int) { hprint("1 ok\r\n"); }
