#include "cmd_login.h"

void cmd_del_old_auto_logins() {}
