#include "cmd_chat.h"

int cmd_is_ignoring_user(int, int, int, int, int) { return 0; }
