#include "cmd_user.h"
#include "cmd.h"

void invite_code_free_old(int) {}

void cmd_nocmd(chan* c) { cmd_request_error(c); }

void cmd_user_check_input_vars() {}
