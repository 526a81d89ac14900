// Session checks: tying a request to a user by its session token, by a name
// and password sent with it, or by the token of another server's session.
// Until sessions are built nobody is logged in.
#pragma once

struct chan;
int cmd_isloggedin(chan* c);        // 1 logged in on this host, 2 answered already, else 0
int cmd_remote_isloggedin(chan* c); // non-zero for a user of another host (2: waits)
