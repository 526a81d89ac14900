#include "cmd_chat.h"

int cmd_is_ignoring_user(int, int, int, int, int) { return 0; }

int cmd_push_gid(int) { return 0; }
