#include "cmd_talk.h"

#include "cmd.h"

// Stubs: filled in as the talk commands are built.
int cmd_send_talk_one(chan*, int, int, int, int, const char*) { return 0; }
int cmd_send_talk_request(int, int, const char*, int, int, int) { return 0; }
void cmd_talk_request_msg(int, int, int, const char*, char* buf, int n) { if (n > 0) *buf = 0; }
int cmd_send_talk_request_push(chan*, int, int, const char*, int) { return 0; }
int cmd_talk_pick_user_group_member(int, int, const char*, int, int, int) { return 0; }
int talk_check(int) { return 0; }
void cmd_talk_data(chan*) {}
void cmd_set_leave_and_title_messages() {}
void cmd_talk_request_failed(chan*, const char*) {}
void cmd_u_talk(chan*) {}
void cmd_talk(chan*) {}
void cmd_talk_me(chan*) {}
void cmd_talk_him(chan*) {}
void cmd_talk_say(chan*) {}
void cmd_talk_saying(chan*) {}
void cmd_talk_refresh(chan*) {}
void cmd_talk_listen(chan*) {}
void cmd_talk_leave(chan*) {}
void cmd_request_accept(chan*) {}
void cmd_request_decline(chan*) {}
void cmd_guest_talk(chan*) {}

void cmd_remote_user_talk(chan*, int) { hprint("0 Talk is not available\r\n"); }
void cmd_remote_talk_decline(chan*, int) { hprint("1 ok\r\n"); }
void cmd_remote_talk_leave(chan*, int) { hprint("1 ok\r\n"); }
