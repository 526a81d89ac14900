// The new-mail checker of the users' POP3 mailboxes: up to five accounts per
// user, kept as the preferences check_email_1..5, checked while the user is
// online over non-blocking POP3 channels of the wait loop; each new message
// that passes the account's match rules becomes an instant message.
#pragma once

void check_email_ini_loaded(); // applies the checker's settings
void check_email_free_all(); // frees its queues (shutdown)
void check_email_do(); // starts the due checks (every second)
// At login: creates account 1 from the configured default (pass: the login
// password when the user chose to hand it over, else empty). 1 when created.
int check_email_apply_default(int uid, const char* user, const char* pass, const char* email);
// 1 when that account would take the login password: the login form then offers the choice (field ce_login_pass).
int check_email_takes_login_password();
// The user's mail-check accounts as page values or (for_client) client lines.
void check_email_tpl_set(int uid, int for_client);
// Reads the mail-account fields of the preferences form into the loaded
// user's preferences (saved by the caller).
void check_email_tpl_get();
// The user's mail-check accounts changed (state: the user's online state): his checks start afresh.
void check_email_prefs_updated(int uid, int state);
// Follows a local user's state change: checks run only while he is not Offline.
void check_email_state_change(int uid, int old_state, int state);
