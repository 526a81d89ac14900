// Single sign-on with other web programs. In: a program that authenticated
// the user leaves a hand-off file in the work folder ("pf_", "p_" or "sv"
// names, ".tmp") and sends the browser to auto_login, which reads and
// deletes the file and logs the user in: a user file holds the user name the
// web server authenticated, a pass file a scrambled password or one-time
// token. For a cookie the file holds the cookie value and the browser goes
// to cmd_cookie_login with cookie_file, which asks the authentication
// processes whose cookie it is. Only a private regular file of the server's
// own user, at most 900 s old, is taken. Out: send_auto_login writes a
// hand-off file for a program of the setting auto_login and redirects the
// browser there.
//
// The files this server writes hold a one-time token in place of the
// password (user_remember.h); they are private (0600) and named by 128
// random bits. Files nobody collected are swept after 900 s.
#pragma once

struct chan;

constexpr int AUTO_LOGIN_MAX_AGE = 900; // seconds a hand-off file is accepted

void cmd_auto_login(chan* c);      // redeems a hand-off file (no login needed)
// The auto_login entry with that id: web reference, work folder and extra
// text (each 5000 bytes, the extra text "" when absent). 1 found, 0 not.
int cmd_find_auto_login(int id, char* ref, char* folder, char* extra);
void cmd_send_auto_login(chan* c); // hands the current user over to entry n
void cmd_del_old_auto_logins();    // removes pf_ and p_ hand-off files older than 900 s (hourly)

// Cookie login: 1 always (the request is answered or parked).
int cmd_cookie_login(chan* c);
int cmd_cookie_login_do(chan* c, const char* cookie);
// Continuation of the parked cookie check; answer is "name values" on success.
int cmd_cookie_login_finish(int ok, int tag, int send, const char* saved, const char* answer);
void cmd_cookie_login_failed(const char* message); // "Cookie login failed (%s)"
