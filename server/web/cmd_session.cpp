#include "cmd_session.h"

int cmd_isloggedin(chan*) { return 0; }

int cmd_remote_isloggedin(chan*) { return 0; }
