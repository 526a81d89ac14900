// The new-mail checker of the users' POP3 mailboxes. Until it is built no
// mailbox is checked.
#pragma once

void check_email_ini_loaded(); // applies the checker's settings
void check_email_free_all(); // frees its queues
void check_email_do(); // starts the due checks (every second)
// Sets up the default check of a new user's mailbox; until the checker is built, nothing.
void check_email_apply_default(int uid, const char* user, const char* pass, const char* email);
// The user's mail-check accounts as page values or (for_client) client lines; until the checker is built, nothing.
void check_email_tpl_set(int uid, int for_client);
// Reads the mail-account fields of the preferences form into the loaded
// user's preferences; until the checker is built, nothing.
void check_email_tpl_get();
// The user's mail-check accounts changed (state: the user's online state); until the checker is built, nothing.
void check_email_prefs_updated(int uid, int state);
// Follows a local user's state change (checks may depend on it); until the checker is built, nothing.
void check_email_state_change(int uid, int old_state, int state);
