// The client's copy of the user's ignore list: whether a user is ignored,
// and ignoring or no longer ignoring one, locally at once and then on the
// server.
#pragma once

#include "core/records.h"

#include <vector>

namespace cl::TMain_Menu {

// In arrival order.
std::vector<user>& IgnoreList();
// False for everyone while the server has ignoring switched off.
bool IsIgnoring(const user& u);
// Overwrites every entry that is the same user, else appends.
void AddIgnore(const user& u);
// Removes every entry that is the same user; the last entry takes each place.
void DeleteIgnore(const user& u);
// Changes the list, posts the request and repaints the friend lists; a
// user id of -1 is neither stored nor sent.
void ServerAddIgnore(const user& u);
void ServerDeleteIgnore(const user& u);
// Before a login's "ignore" lines and at logout, so that the next account
// does not inherit the list.
void ClearIgnoreList();

}  // namespace cl::TMain_Menu
