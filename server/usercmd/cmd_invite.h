// Invitations by mail and forgotten passwords. An invitation is prepared on
// a first page and sent from a second; between the two it waits in memory
// under a random code bound to the inviter. No password is ever mailed: an
// invitee's new account and a user who forgot his password get a link that
// sets a new password once (user_remember.h).
#pragma once

struct chan;

int cmd_user_can_invite();      // invitations on and the current user may send them; else answers the failure
int user_invite_create_users(); // accounts may be made for invitees: always
void cmd_show_invite();         // invite.htm
void cmd_invite_user(chan* c);  // the first invitation page
void r_invite_user(chan* c);    // prepares the mail and its code
void r_invite_user_send_email(); // sends the prepared mail
void cmd_fetch_password(chan* c); // mails a set-password link to the user's address, once a day
void cmd_set_password(chan* c);   // the page and the form behind a set-password link

// A free login name made from name without blanks: name, else name1, name2, ... (bf: 5000 bytes).
char* username_create(char* bf, const char* name, const char* email);
// Pending invitation codes.
struct invite_code;
int invite_code_add(int inviter, const char* user_name, int uid, const char* name, const char* email,
                    int attach_client, int set_user, int set_pass); // the new code, 0 when none could be drawn
invite_code* invite_code_find(int code, int inviter); // taken out of the list, or null
void invite_code_free(invite_code* r);
void invite_code_free_old(int all); // frees codes older than an hour, or all of them
// The client download link, for the user when user_name is given (bf: 5000 bytes).
char* cmd_invite_download_url(char* bf, const char* user_name);
// The link that sets the local user's password once; "" when no token could be made (bf: 5000 bytes).
char* cmd_set_password_url(char* bf, int uid);
void cmd_fetch_password_free(); // forgets the password-mail times (tests)
