#include "cmd_user.h"
#include "cmd.h"

void invite_code_free_old(int) {}

void cmd_nocmd(chan* c) { cmd_request_error(c); }

void cmd_user_check_input_vars() {}

int cmd_can_create_account(chan*, char* why) {
    if (why) why[0] = 0;
    return 0;
}

void user_tpl_set_show_features(int) {}

const char* state_text(int, const uinfo*) { return ""; }
