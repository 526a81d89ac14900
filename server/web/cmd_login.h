// Logins by hand-off: the single-sign-on files of the work folder. Until
// logins are built no hand-off file is made, so the sweep has nothing to do.
#pragma once

void cmd_del_old_auto_logins(); // removes hand-off files older than 900 s (hourly)

struct chan;
// Session checks and the login page; until sessions are built nobody is logged in.
int cmd_isloggedin(chan* c);         // 1 logged in on this host, 2 answered already, else 0; now 0
int cmd_remote_isloggedin(chan* c);  // non-zero for a user of another host (2: waits); now 0
int cmd_check_cookie_login(chan* c); // 1 when the cookie login took the request; now 0
void cmd_login_cached(chan* c);      // the normal login page
