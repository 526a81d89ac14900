// Logins and logouts, and logins by hand-off: the single-sign-on files of the
// work folder. Until logins are built no hand-off file is made, so the sweep
// has nothing to do.
#pragma once

void cmd_del_old_auto_logins(); // removes hand-off files older than 900 s (hourly)

struct chan;
int cmd_check_cookie_login(chan* c); // 1 when the cookie login took the request; now 0
