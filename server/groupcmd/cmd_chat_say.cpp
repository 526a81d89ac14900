#include "cmd_chat_say.h"

int cmd_push_gid(int) { return 0; }
