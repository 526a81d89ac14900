#include "cmd_login.h"

void cmd_del_old_auto_logins() {}

int cmd_check_cookie_login(chan*) { return 0; }
