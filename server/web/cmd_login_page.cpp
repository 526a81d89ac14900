#include "cmd_login_page.h"

#include "emsg.h"
#include "tpl.h"

void cmd_login_cached(chan*) {
    dmsg("Showing normal login page\n");
    tpl_show2("login.htm");
}
