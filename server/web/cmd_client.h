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

// ---- Status, server data and brand ----

// The status lines of the current local user: the listen check (unless
// skipped, or for old clients inside other replies), quota and rights, and
// the new-version note when due. print_alone: the poll's own reply.
void cmd_s_info(chan* c, int print_alone, int skip_listen_check);
void cmd_get_quota_used(chan* c);  // success result with the quota use in percent ("" without a quota)
void cmd_get_server_info(chan* c); // before login: "server_info.htm", then the brand page
void cmd_server_data(chan* c);     // what the server offers the logged-in client (lines, or a page before 2.0g)
void cmd_brand_data(chan* c);      // "brand.htm" (ver20g for clients from 2.0g)

// 1 when this connection may be told about a newer client now. count 0 (the
// information page) does not take one of the per-minute tells.
int cmd_tell_new_version(int count, chan* c);
void cmd_tell_new_version_clear(); // the per-minute count back to 0 (scheduler, every 60 s)
int cmd_tell_new_version_count();  // connections told since the last clear

// The download values of the newest client package through setter, when a
// package exists and the desktop client is offered.
void cmd_set_winclient_download_info(void (*setter)(const char* name, const char* value));

// ---- Update page and notices ----

// The update page: a pending talk or chat request, friends, ignored users and
// the queued notices, then the new messages (from form value msg_from).
void cmd_update_data(chan* c);
void r_xmsg_cb(const char* block); // "msg" block: the queued notices of the login, then the queue is emptied
const char* cmd_xmsg_msg(const char* kind, const char* text); // "TYPE xmsg kind text" line; static buffer
int cmd_xmsg_push(chan* c, const char* kind, const char* text); // the line as a push reply on c; 1 sent
// A notice delivered at once to a listening client or on the user's held
// update request; 1 when delivered, 0 when the caller should queue it.
int cmd_send_xmsg(int hid, int uid, int min_version, const char* kind, const char* data);
void cmd_listen_check(chan* c); // "+ OK" to the desktop client, else the OK page
