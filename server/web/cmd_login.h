// Logins and logouts: the login form of browsers and the desktop client, the
// resumption of a login whose password went to an outside check, the
// remember-me login of a bare browser visit, the desktop client's login data,
// and logout. Hand-off and cookie logins are in cmd_auto_login.h.
//
// No log line carries a password, a remember-me token or a cookie number.
#pragma once

struct chan;
struct loggedin;
struct uinfo;

// The login button: address check, the reject_if_online choice, then r_login_raw. 1 answered, 0 parked.
int r_login(chan* c, int resumed, int success);
// Every road to a login. resumed: the password question is settled (success
// its outcome); listen: the login resumes after the call-back to the client.
// text is the password to check, or when resumed the accepted password, the
// account values of the processes or the failure message. 1 answered, 0 parked.
int r_login_raw(chan* c, int resumed, int success, int listen, const char* name, const char* text);
// resumed for a login whose password was checked against the stored hash
// beside the loop: nothing to create, take in or keep.
constexpr int LOGIN_RESUMED_CHECKED = 2;
// Resumption of a login parked for an outside password check, on the current
// channel (the request restored): name is the name queued, text the answer;
// tag LOGIN_RESUMED_CHECKED for a check of the stored hash.
int cmd_login_finish(int ok, int tag, int send, const char* name, const char* text);
// Per-login bookkeeping: new-mail default, login id, the session's SSL flag.
void cmd_login_complete(chan* c, loggedin* r, const uinfo* u);
// Stores the clock difference the client reported (u_day and the time fields) when it moved by more than 5 s.
void cmd_read_local_time(chan* c, int hid, int uid);
// The desktop client's first reply after login; also the command cmd_login_data.
void cmd_login_data(chan* c);
void cmd_web_browser_page();                  // the web_page_info line of win_client_web_page
void cmd_win_client_show_chat_room_at_login(); // the open_group lines of client_open_group_window
// 1 when the current user is in the user group (0: anyone) and the connection in the address list ("*": all).
int cmd_is_match_for_cur_user(int ugid, const char* ips);
void cmd_logout(chan* c);  // ends the channel's session and shows the page chosen at login
void cmd_call_logout();    // a page whose script logs the browser out
// The form value user (or field) in the server's form of names, into out (5000 bytes); returns out.
char* form_find_login_user(char* out);
char* form_find_login_user2(char* out, const char* field);

// A bare browser visit with the remember-me cookies ks_user and ks_pass logs
// in when the token is one the user holds. 1 when the login took the request.
int cmd_check_cookie_login(chan* c);
