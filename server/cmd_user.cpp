#include "cmd_user.h"

void invite_code_free_old(int) {}
