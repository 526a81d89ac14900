// The login window's account list and saved options, on the login window's
// fields (TLogin::Members, core/login_state.h): the user-name box offers the
// accounts saved for the current server; a name picked or typed fills in its
// kept password, the Save Password box and the online state, message and
// support availability the login sends.
#pragma once

#include <string>

namespace cl::TLogin {

// Refills c_username's drop-down with the current server's saved names (most
// recently used first) and shows the first, or the -user name once while any
// account is saved; with fetch, fetches that name's options.
void SetUserList(bool fetch);
// Fills the password, Save Password and the login fields from the account
// named in c_username (empty, unticked, 0, "" and -1 when there is none).
void UserListGetOptions();
// Sets the login fields from the accounts of that name on the current server
// (a later match overrides an earlier one) and returns the kept password, or
// empty text.
std::string GetUserOptionsFor(const std::string& name);
// c_username's change event.
void c_usernameChange();
// Records the window's name, password and Save Password choice in the saved
// accounts (saving the file only when that changed them), then refills.
void SetCurrentUser();
// A server has been given: the main host has a name.
bool HostSpecified();
// Proxy notes: nothing to do.
void CheckProxyNote();

}  // namespace cl::TLogin
