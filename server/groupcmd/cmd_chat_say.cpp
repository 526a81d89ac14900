#include "cmd_chat_say.h"

void cmd_chat_say(chan*) {}
void send_update_present(int, int, int, const char*, const char*, int, int) {}
int send_chan_present(chan*, int, int, int, int, const char*, const char*, int) { return 0; }
int cmd_push_gid(int) { return 0; }
int cmd_push_chan(chan*, int) { return 0; }
int cmd_chat_moderate_mid(int, int, int, char* why, size_t why_size)
{
    if (why && why_size)
        *why = 0;
    return 0;
}
void cmd_chat_moderate(chan*, int) {}
int cmd_chat_del_item(int, int, int) { return 0; }
