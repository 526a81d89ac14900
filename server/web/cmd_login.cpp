#include "cmd_login.h"
#include "emsg.h"
#include "tpl.h"

void cmd_del_old_auto_logins() {}

int cmd_isloggedin(chan*) { return 0; }

int cmd_remote_isloggedin(chan*) { return 0; }

int cmd_check_cookie_login(chan*) { return 0; }

void cmd_login_cached(chan*) {
    dmsg("Showing normal login page\n");
    tpl_show2("login.htm");
}
