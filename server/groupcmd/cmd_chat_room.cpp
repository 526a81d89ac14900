#include "cmd_chat_room.h"

#include "cmd.h"

int cmd_is_ignoring_user(int, int, int, int, int) { return 0; }

// Until invitations are built the peer is told they went nowhere.
void cmd_remote_chat_invite(chan*, int) { hprint("1 ok\r\n"); }
