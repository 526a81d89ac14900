// The users the user was already asked about adding as friends after
// sending them a message, kept in "asked_add_friends.txt" in the user's
// cache folder so that the question comes once per user.
#pragma once

#include "core/records.h"

#include <string>
#include <vector>

namespace cl {

// Reads the file once after a login; true when the user is in the list.
bool HasAskedAddFriend(const user& u);
// Appends the user and rewrites the file (skipped when it cannot be written).
void SetAskedAddFriend(const user& u);
// Forgets the list, so the next user's file is read (logout).
void ClearAskedAddFriend();
// The list as it stands (tests).
const std::vector<user>& AskedAddFriends();

}  // namespace cl
