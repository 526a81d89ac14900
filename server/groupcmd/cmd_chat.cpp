#include "cmd_chat.h"

#include "cmd.h"

// Host command chat_leave from server hid; until rooms are left this way: "1 ok".
void cmd_remote_chat_leave(chan*, int) { hprint("1 ok\r\n"); }
