// Which friend goes to the main window's online and offline lists, and
// whether a list must be rebuilt or only have rows repainted.
#pragma once

#include "core/records.h"

#include <cstdint>
#include <vector>

namespace cl::TMain_Menu {

// States 2 (online), 3 (idle) and 4 (online now) count as online.
bool IsOnlineState(int state);
bool RecentFriendMatch(const user& u, std::int64_t now);
bool MainMenuFriendMatch(const user& u, std::int64_t now);

// The friends each list is to show, as indexes into the friends, in order;
// the tables grow with the friends.
struct friend_placement {
    std::vector<int> online, offline;
};
friend_placement PutFriendsInListsPrepare(const std::vector<user>& friends, std::int64_t now);

// Compares a list's rows (entries) with what it is to show. Rows that are
// still the same friend take the friend's fields; those whose state,
// display name or status message changed are added to repaint. True when
// the list must be rebuilt (a different count or friend).
bool PutFriendsInListsTest(const std::vector<user>& friends, const std::vector<int>& indexes,
                           std::vector<user>& entries, std::vector<int>& repaint);

}  // namespace cl::TMain_Menu
