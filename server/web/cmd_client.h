// Desktop-client session commands and update polling: the status poll
// s_info, the server data and brand page of the login data, the server
// information page fetched before login, the quota query, the new-version
// notes and their throttle, the download values of web pages, the update
// page with its queued notices, notices pushed at once, and the listen check.
//
// Reply lines here are the wire format the desktop client reads: names,
// order and colon-separated fields must not change.
#pragma once

struct chan;

int cmd_root_can_create_accounts(); // administrators may make accounts here (not with POP3 checks)
const char* cmd_admin_email();      // support_email, else manager
int cmd_can_invite_users();         // invite_users is on and the current user has the right
