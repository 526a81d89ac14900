// The login page of browsers, the relogin page and the guest links.
#pragma once

struct chan;
void cmd_login_cached(chan* c); // the normal login page
