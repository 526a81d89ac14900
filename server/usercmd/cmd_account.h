// Account commands: creating an account (visitors and administrators),
// opening and saving a user's own account form, the administrator's edits
// and deletions. Every save edits a copy of the record and stores it whole.
#pragma once

#include "cmd_wait.h"

struct chan;
struct uinfo;

// 1 when this request may create an account, else 0 with the reason in why (5000 bytes).
int cmd_can_create_account(chan* c, char* why);
int cmd_users_can_create_accounts(); // the same for pages, without the address test

void cmd_newuser(chan* c, int admin);  // command cmd_newuser: the creation form
void cmd_newuser_admin(chan* c);       // command cmd_newuser_admin
int r_newuser(chan* c, int continuing); // command r_newuser: creates the account from the form
void r_newuser_admin(chan* c);         // command r_newuser_admin
void cmd_setup(chan* c);               // command cmd_setup: the user's own form
void cmd_setup_do(chan* c, uinfo* u);  // the form of u, or "No such user" for none
void cmd_u_modify(chan* c);            // command u_modify: the form of hid, uid
void r_setuser(chan* c);               // command r_setuser: saves the form
void cmd_update_details(chan* c);      // command update_details: the desktop client's account window
void cmd_check_use_update();           // the four feature preferences of the form
void cmd_delete_user(chan* c);         // command r_delete_user

// Validates a submitted form and saves the account (is_new: create it;
// continuing: the outside lookup of the name has answered). 1 when saved,
// 0 after the error was shown.
// again: for a change, the continuation that runs the request again once a
// new password is hashed beside the loop (0 returned meanwhile); null hashes here.
int r_newuser_do(chan* c, int is_new, int continuing, wait_result_fn again = nullptr);
int admin_setuser(chan* c); // the administrator's editor saving a form
// The form again after an error, with what was typed (clear_pass: password boxes emptied).
void cmd_reset_and_show_user_vals(chan* c, int is_new, int clear_pass);
// Continuation of the outside lookup of a new account's name.
int cmd_auth_lookup_cb(int ok, int tag, int send, const char* name, const char* text);
