#include "cmd_talk.h"

#include "cmd.h"

// Until talk commands are built other servers' talk requests are refused.
void cmd_remote_user_talk(chan*, int) { hprint("0 Talk is not available\r\n"); }
void cmd_remote_talk_decline(chan*, int) { hprint("1 ok\r\n"); }
void cmd_remote_talk_leave(chan*, int) { hprint("1 ok\r\n"); }

int cmd_talk_pick_user_group_member(int, int, const char*, int, int, int) { return 0; }
